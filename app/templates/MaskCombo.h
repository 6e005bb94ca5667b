// The file-name template combo: a drop-down of the saved masks of one template section whose text
// may be edited, an Edit button that opens the mask editor dialog, and under them an example line
// that shows what the current mask yields with the example values of the tags. It loads and saves
// the masks of its template section and the counter and case options of an options section, and
// carries what the mask editor needs: the tags with their labels, descriptions, example values and
// button ids, the tag-set rows, the tag-button panel template, the help topic and the pages.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/templates/MaskSetup.h"
#include "core/AppServices.h"

class CButtonST;
class CMaskCombo;
class QLineEdit;

// The example line: the mask with the example values put in, after the symbol table and the case
// conversion, followed by the extension; drawn in a small font in the button-shadow colour.
class CMaskExampleStatic : public QWidget {
  Q_OBJECT
public:
  explicit CMaskExampleStatic(QWidget* parent = nullptr);
  void SetOwner(CMaskCombo* owner);
  // No mask empties the line.
  void SetMask(const std::string* mask, int caseMode);
  const QString& GetText() const { return m_text; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  CMaskCombo* m_owner = nullptr;
  QFont m_font;
  QString m_text;
};

// The drop-down itself; its edit field keeps its selection while the focus is elsewhere.
class CMaskComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit CMaskComboBox(QWidget* parent = nullptr);
  void SetOwner(CMaskCombo* owner, CMaskExampleStatic* example);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void OnEditChange(const QString& text);

  CMaskCombo* m_owner = nullptr;
  CMaskExampleStatic* m_example = nullptr;
  QString m_lastText;
  int m_selStart = -1;
  int m_selLength = 0;
  int m_cursor = -1;
};

class CMaskCombo : public QWidget, public CMaskComboProfile, public CMaskSetup {
  Q_OBJECT
public:
  explicit CMaskCombo(QWidget* parent = nullptr);
  ~CMaskCombo() override;

  // Title, help topic, extension and tags become empty and the masks are removed; options,
  // rows, panel and pages stay.
  void ClearTags();
  // True when at least one mask was added.
  bool LoadMasks(const std::string& optionsSection, const std::string& templateSection);
  // The first mask added becomes the selected one.
  void AddMask(const std::string& text);
  void SaveMasks(const std::string& optionsSection, const std::string& templateSection);
  void AddDefaultTags(unsigned panelTemplateId, int pagesMask);
  // Tag, description and example must be given; no label means the tag text. A tag that is in
  // the list already is replaced at its place.
  void AddTag(const char* tag, const char* description, const char* example,
              const char* label = nullptr, unsigned commandId = 0);
  void SetTagSetRows(int folderRow, int fileRow);
  void SetExtension(const char* extension);
  std::string GetMaskText() const;

  // Runs the mask editor dialog; whatever its end, the parent is told the mask may have changed.
  void OnEditMasks();
  // Posts ID_MASK_CHANGED to the parent (the MaskChanged signal, queued).
  void PostMaskChanged();
  // The example line again with the mask of the edit field.
  void RefreshExample(int caseMode);
  // What the example line shows for a mask: the name the host would give the file with it. Without
  // one, the mask with the tags' example values.
  using Preview = std::function<std::string(const std::string& mask)>;
  void SetPreview(Preview preview);
  const Preview& GetPreview() const { return m_preview; }

  CMaskComboBox* GetComboBox() const override { return m_combo; }
  QWidget* GetEditorParent() override { return this; }
  CButtonST* GetEditButton() const { return m_edit; }
  CMaskExampleStatic* GetExample() const { return m_example; }
  const std::string& GetExtension() const { return m_extension; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void MaskChanged();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  CMaskComboBox* m_combo;
  CButtonST* m_edit;
  CMaskExampleStatic* m_example;
  std::string m_extension;
  Preview m_preview;
};
