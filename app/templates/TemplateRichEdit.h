// The one-line mask editor: every tag it knows is shown in bold, the rest plain; the whole line
// is formatted again after every change. It inserts tokens at the caret or at the start, clears
// the new-mask placeholder when it gets the focus and shows its text in gray while disabled.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextEdit>

#include <string>
#include <vector>

class CTemplateRichEdit;

// Formats the line through the layout, so that formatting is neither an edit nor an undo step.
class CTemplateHighlighter : public QSyntaxHighlighter {
public:
  explicit CTemplateHighlighter(CTemplateRichEdit* edit);

protected:
  void highlightBlock(const QString& text) override;

private:
  CTemplateRichEdit* m_edit;
};

class CTemplateRichEdit : public QTextEdit {
  Q_OBJECT
public:
  explicit CTemplateRichEdit(QWidget* parent = nullptr);

  void SetTags(std::vector<std::string> tags) { m_tags = std::move(tags); }
  void AddTag(const std::string& tag) { m_tags.push_back(tag); }
  const std::vector<std::string>& GetTags() const { return m_tags; }

  // Takes the parent's font.
  void Attach();
  void Highlight();
  // Replaces the selection; the caret goes right after the text.
  void InsertText(const QString& text);
  // Puts the text in front; the caret goes right after it.
  void InsertAtStart(const QString& text);

  QString GetText() const { return toPlainText(); }
  void SetText(const QString& text);
  bool IsModified() const;
  void SetModified(bool modified);
  // Start and end of the selection (start <= end).
  int SelectionStart() const;
  int SelectionEnd() const;
  void SetSelection(int start, int end);

  // The formats of a pass, by what the control shows now.
  QTextCharFormat NormalFormat() const;
  QTextCharFormat TagFormat() const;
  // The character ranges currently shown bold (start, length), for the owner and the tests.
  std::vector<std::pair<int, int>> BoldRanges() const;
  // The colour the text is drawn in at a position.
  QColor TextColourAt(int position) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

private:
  friend class CTemplateHighlighter;
  int LineHeight() const;

  std::vector<std::string> m_tags;
  CTemplateHighlighter* m_highlighter;
  QString m_lastText;
  bool m_modified = false;
};
