/*
 * Keeps a single line of text in which known tags stand out in bold. Each text change makes the
 * highlighter format the line again, asking the edit for its tag list and its two formats, while a
 * second handler compares the text with m_lastText to decide whether it counts as modified. Key,
 * paste and wheel handling keep the field to one line that does not scroll by wheel. The
 * placeholder is recognised by its text alone and is cleared on focus or on the first typed
 * character.
 */
#include "app/templates/TemplateRichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include "controls/MenuImages.h"
#include "core/Lng.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {
QString Placeholder() { return QString::fromStdString(CTemplateLngString(kStrNewMask).GetText()); }
}  // namespace

CTemplateHighlighter::CTemplateHighlighter(CTemplateRichEdit* edit)
    : QSyntaxHighlighter(edit->document()), m_edit(edit) {}

// The whole line is made plain first, then scanned from left to right. At each position the first
// matching tag in m_tags order wins, so of two tags with the same beginning the longer one must be
// listed first to be found.
void CTemplateHighlighter::highlightBlock(const QString& line) {
  const QTextCharFormat normal = m_edit->NormalFormat();
  const QTextCharFormat tag = m_edit->TagFormat();
  setFormat(0, static_cast<int>(line.size()), normal);
  // Positions are counted in the UTF-16 text the control holds; the tags are ASCII.
  std::vector<QString> tags;
  // An empty tag would match everywhere and move p back by one, so the scan would never end.
  for (const std::string& t : m_edit->m_tags)
    if (!t.empty()) tags.push_back(QString::fromStdString(t));
  const int n = static_cast<int>(line.size());
  for (int p = 0; p < n; ++p) {
    for (const QString& t : tags) {
      if (QStringView(line).mid(p).startsWith(t, Qt::CaseSensitive)) {
        setFormat(p, static_cast<int>(t.size()), tag);
        // The loop adds the last step itself: a tag of 3 characters found at 5 sets p to 7 and the
        // scan goes on at 8, so matches never overlap.
        p += static_cast<int>(t.size()) - 1;
        break;
      }
    }
  }
}

CTemplateRichEdit::CTemplateRichEdit(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QString::number(kIdcTemplateEditorMask));
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::NoWrap);
  setWordWrapMode(QTextOption::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  document()->setDocumentMargin(2);
  m_highlighter = new CTemplateHighlighter(this);
  // Modified means the text changed; formatting changes the document but not the text.
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    const QString text = toPlainText();
    if (text == m_lastText) return;
    m_lastText = text;
    m_modified = true;
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Measured with the bold font, in which tags are drawn. With a line spacing of 15, a margin of 2
// and a frame of 1 the height is 15 + 4 + 2 + 2 = 23.
int CTemplateRichEdit::LineHeight() const {
  QFont bold = font();
  bold.setBold(true);
  return QFontMetrics(bold).lineSpacing() + 2 * static_cast<int>(document()->documentMargin()) +
         2 * frameWidth() + 2;
}
QSize CTemplateRichEdit::sizeHint() const { return {300, LineHeight()}; }
QSize CTemplateRichEdit::minimumSizeHint() const { return {80, LineHeight()}; }

// The font has to be set before the height, which is computed from it. SetTags and AddTag do not
// format anything, so the pass at the end also shows tags given before this call.
void CTemplateRichEdit::Attach() {
  if (parentWidget()) setFont(parentWidget()->font());
  setFixedHeight(LineHeight());
  Highlight();
}

QTextCharFormat CTemplateRichEdit::NormalFormat() const {
  QTextCharFormat format;
  QFont f = font();
  f.setFamily(QStringLiteral("Arial"));
  f.setBold(false);
  f.setItalic(false);
  f.setUnderline(false);
  f.setStrikeOut(false);
  format.setFont(f);
  format.setVerticalAlignment(QTextCharFormat::AlignNormal);
  format.setForeground(isEnabled() ? palette().color(QPalette::Active, QPalette::Text)
                                   : GetSysColour(SysColour::GrayText));
  return format;
}

QTextCharFormat CTemplateRichEdit::TagFormat() const {
  QTextCharFormat format = NormalFormat();
  format.setFontWeight(QFont::Bold);
  return format;
}

void CTemplateRichEdit::Highlight() { m_highlighter->rehighlight(); }

// A text that differs from the last one sets the modified flag through contentsChanged; a caller
// that only loads a value calls SetModified(false) afterwards.
void CTemplateRichEdit::SetText(const QString& text) { setPlainText(text); }

bool CTemplateRichEdit::IsModified() const { return m_modified; }
// The present text becomes the new basis for comparison, so a later formatting pass does not count
// as a change.
void CTemplateRichEdit::SetModified(bool modified) {
  m_modified = modified;
  m_lastText = toPlainText();
}

int CTemplateRichEdit::SelectionStart() const { return textCursor().selectionStart(); }
int CTemplateRichEdit::SelectionEnd() const { return textCursor().selectionEnd(); }

// Positions outside the text are clamped: in a text of 5 characters, 2 to 99 selects 2 to 5.
void CTemplateRichEdit::SetSelection(int start, int end) {
  QTextCursor cursor(document());
  const int length = static_cast<int>(toPlainText().size());
  cursor.setPosition(std::clamp(start, 0, length));
  cursor.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void CTemplateRichEdit::InsertText(const QString& text) {
  const int length = static_cast<int>(toPlainText().size());
  const int start = SelectionStart(), end = SelectionEnd();
  if (start < 0 || start > end || end > length) return;
  // An edit of the document, so that it is marked modified and can be undone.
  QTextCursor cursor = textCursor();
  cursor.insertText(text);
  setTextCursor(cursor);
}

// The new cursor has no selection, so selected text is kept, and setTextCursor then drops the
// selection.
void CTemplateRichEdit::InsertAtStart(const QString& text) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(text);
  setTextCursor(cursor);
}

// Reads the formats the highlighter left in the layout; they are not part of the document's own
// character formats.
std::vector<std::pair<int, int>> CTemplateRichEdit::BoldRanges() const {
  std::vector<std::pair<int, int>> ranges;
  const QTextBlock block = document()->firstBlock();
  if (!block.layout()) return ranges;
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (r.format.fontWeight() >= QFont::Bold && r.length > 0) ranges.emplace_back(r.start, r.length);
  return ranges;
}

// A range of length 4 starting at 3 covers positions 3 to 6. Outside the ranges the result is an
// invalid colour.
QColor CTemplateRichEdit::TextColourAt(int position) const {
  const QTextBlock block = document()->firstBlock();
  if (block.layout())
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
      if (position >= r.start && position < r.start + r.length) return r.format.foreground().color();
  return {};
}

void CTemplateRichEdit::focusInEvent(QFocusEvent* event) {
  if (toPlainText() == Placeholder() && SelectionStart() == 0 && SelectionEnd() == 0) clear();
  QTextEdit::focusInEvent(event);
}

void CTemplateRichEdit::keyPressEvent(QKeyEvent* event) {
  // One line: Enter belongs to the page (its default button).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  // Typing into the placeholder starts a new text, unless the placeholder is selected (then the
  // typing replaces it anyway).
  const QString placeholder = Placeholder();
  if (!event->text().isEmpty() && event->text()[0].isPrint() && toPlainText() == placeholder &&
      !(SelectionStart() == 0 && SelectionEnd() == placeholder.size()))
    clear();
  QTextEdit::keyPressEvent(event);
}

// Enter is passed on as in keyPressEvent, and so is the release of a Tab that has just moved the
// focus here.
void CTemplateRichEdit::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Tab) {
    event->ignore();
    return;
  }
  QTextEdit::keyReleaseEvent(event);
}

void CTemplateRichEdit::wheelEvent(QWheelEvent* event) { event->accept(); }

void CTemplateRichEdit::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::PaletteChange)
    Highlight();
}

void CTemplateRichEdit::insertFromMimeData(const QMimeData* source) {
  // Pasted text stays one line.
  QString text = source->text();
  // "a\r\nb" becomes "a b": the line feed turns into the space and the carriage return is dropped.
  text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
  textCursor().insertText(text);
}
