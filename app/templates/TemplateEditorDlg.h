// The mask editor page: the list of the owner's masks, a one-line editor with the tags in bold,
// the tag-button panel of the mode, and buttons to save, add, clone, delete and reorder masks.
// A mask is checked against the owner's tag-set rows before it is stored; the list goes back
// into the owner's combo box when the dialog closes with OK.
#pragma once

#include <QListWidget>
#include <QWidget>

#include <map>
#include <string>

#include "app/templates/MaskEditorPage.h"

class CButtonST;
class CTemplateRichEdit;
class QSpinBox;

// The masks, followed by the new-mask placeholder; entries are dragged to a new place and have
// a context menu.
class CMaskListBox : public QListWidget {
  Q_OBJECT
public:
  explicit CMaskListBox(QWidget* parent = nullptr);
  // Selects without telling the page; previous = current, current = index.
  bool SetCurSel(int index);
  int GetPreviousSelection() const { return m_previous; }
  int GetCurrentSelection() const { return m_current; }
  int GetDragIndex() const { return m_dragIndex; }
  int TrailingEntries() const { return m_trailing; }

signals:
  // The user changed the selection (click, keys, context menu, drag).
  void SelectionChangedByUser(int index);
  void ContextCommand(unsigned command);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void NoteUserSelection();

  int m_dragIndex = -1;
  int m_trailing = 1;
  int m_previous = -1;
  int m_current = -1;
};

// The tag buttons of one mode, the path buttons and (for file names) the counter options.
class CTagButtonsDlg : public QWidget {
  Q_OBJECT
public:
  CTagButtonsDlg(unsigned templateId, QWidget* parent);
  // Whether the template holds the panel (a known template id).
  bool IsKnownTemplate() const { return m_known; }
  CButtonST* GetButton(unsigned id) const;
  QSpinBox* GetCounterStart() const { return m_counterStart; }
  QSpinBox* GetCounterLength() const { return m_counterLength; }

signals:
  void Command(unsigned id);

private:
  bool m_known = false;
  std::map<unsigned, CButtonST*> m_buttons;
  QSpinBox* m_counterStart = nullptr;
  QSpinBox* m_counterLength = nullptr;
};

class CTemplateEditorDlg : public CMaskEditorPage {
  Q_OBJECT
public:
  explicit CTemplateEditorDlg(QDialog* dialog);
  void Create() override;
  bool CanClose() override;

  void LoadIntoEditor(const QString& text);
  void InsertToken(const QString& text, bool atStart);
  bool ValidateMask(const QString& text);
  bool SaveMask();
  void OnMaskSelected(int index);
  void OnTagButton(unsigned id);
  void OnMoveUp();
  void OnMoveDown();
  void OnDeleteMask();
  void OnAddMask();
  void OnCloneMask();
  void OnSaveMenu();
  void FocusList();

  CMaskListBox* GetList() const { return m_list; }
  CTemplateRichEdit* GetEditor() const { return m_editor; }
  CTagButtonsDlg* GetPanel() const { return m_panel; }
  CButtonST* GetButton(unsigned id) const;
  bool IsPlaceholder(int index) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void OnEditorChange();
  void OnEditorSelectionChange();
  void UpdateMaskButtons(int index);
  // The folder of the absolute-path button, in the mask's form ("Rock\Live\"); empty when none.
  QString ChooseFolderToken();

  CMaskListBox* m_list = nullptr;
  CTemplateRichEdit* m_editor = nullptr;
  CTagButtonsDlg* m_panel = nullptr;
  std::map<unsigned, CButtonST*> m_buttons;
  bool m_loading = false;
};
