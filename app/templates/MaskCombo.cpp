/*
 * Lets the user pick or type a file-name mask and shows below it an example of the resulting name.
 * CMaskComboBox holds the text, CMaskExampleStatic renders it, and CMaskCombo keeps the tags, the
 * case mode and the stored masks. Typing goes through OnEditChange and list changes through
 * currentIndexChanged; both redraw the example at once, while MaskChanged is emitted later from
 * the event loop. AddTag, SetExtension and SetPreview redraw it too, so their order does not
 * matter.
 */
#include "app/templates/MaskCombo.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>


#include "app/templates/MaskEditorDlg.h"
#include "controls/ButtonST.h"
#include "controls/MenuImages.h"
#include "core/Lng.h"
#include "core/Str.h"
#include "core/SymbolReplacement.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The default tags: tag, button, description text.
const struct {
  const char* tag;
  unsigned command;
  // 0 gives the tag an empty description without a string lookup.
  unsigned description;
} kDefaultTags[] = {
    {"<number>", kIdcTagNumber, kStrTagNumber},       {"<artist>", kIdcTagArtist, kStrTagTrackArtist},
    {"<year>", kIdcTagYear, kStrTagTrackYear},         {"<album>", kIdcTagAlbum, kStrTagAlbumTitle},
    {"<title>", kIdcTagTitle, kStrTagTitle},        {"<genre>", kIdcTagGenre, kStrTagAlbumGenre},
    {"<comment>", kIdcTagComment, kStrTagComment},      {"<composer>", kIdcTagComposer, kStrTagComposerName},
    {"<filenumber>", kIdcTagFileNumber, kStrTagFileNumber},   {"<filename>", kIdcTagFileName, kStrTagFilename},
    {"<bitrate>", kIdcTagBitrate, kStrTagBitrate},      {"<playtime>", kIdcTagPlayTime, kStrTagPlayTime},
    {"<counter>", kIdcTagCounter, kStrTagCounter},      {"<number_of_tracks>", kIdcTagNumberOfTracks, kStrTagNumberOfTracks},
    {"<play_time_all>", kIdcTagPlayTimeAll, kStrTagPlayTimeAll}, {"<skip>", kIdcTagSkip, 0},
    {"<orig_artist>", 0, 0},         {"<copyright>", 0, 0},
    {"<url>", 0, 0},                 {"<encoded_by>", 0, 0},
};

constexpr int kEditButtonSize = 20;
constexpr int kExampleTop = 30;
constexpr int kExampleHeight = 20;

}  // namespace

// ---- example line ----

CMaskExampleStatic::CMaskExampleStatic(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CMaskExampleStatic::SetOwner(CMaskCombo* owner) {
  m_owner = owner;
  m_font = parentWidget() ? parentWidget()->font() : font();
  m_font.setFamily(QStringLiteral("Arial"));
  m_font.setPixelSize(14);
}

QSize CMaskExampleStatic::sizeHint() const { return {200, kExampleHeight}; }

// A preview set on the owner gets the raw mask and decides the whole text; caseMode and the
// extension are not applied to its result. Otherwise the tags are replaced by their examples one
// after another. Without a mask or an owner the line becomes empty.
void CMaskExampleStatic::SetMask(const std::string* mask, int caseMode) {
  QString shown;
  if (mask && m_owner && m_owner->GetPreview()) {
    shown = Q(m_owner->GetPreview()(*mask));
  } else if (mask && m_owner) {
    CStr t(*mask);
    for (const MaskTagEntry& entry : m_owner->GetTags())
      t.Replace(entry.tag.c_str(), entry.example.c_str());
    t.TrimLeft('\\');
    t = ReplaceSymbols(t, "SymbolReplacementTagToFilename");
    std::string text = ConvertCase(t.ToStdString(), caseMode);
    // A mask that names only a folder still needs a file name. If <artist> has the example
    // "Artist" and the extension is ".m3u", "\<artist>\" loses its first backslash and ends as
    // "Artist\playlist.m3u", given no symbol replacement or case change. Both additions come after
    // ConvertCase and so keep their own case.
    if (text.empty() || text.back() == '\\') text += "playlist";
    text += m_owner->GetExtension();
    shown = Q(text);
  }
  m_text = shown;
  setToolTip(shown);
  update();
}

void CMaskExampleStatic::paintEvent(QPaintEvent*) {
  if (m_text.isEmpty()) return;
  QPainter p(this);
  p.setFont(m_font);
  p.setPen(GetSysColour(SysColour::BtnShadow));
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs, m_text);
}

// ---- combo box ----

CMaskComboBox::CMaskComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(16);
  // textEdited reports the user's typing but not text set by the program, so loading or selecting
  // a mask does not come through OnEditChange.
  connect(lineEdit(), &QLineEdit::textEdited, this, &CMaskComboBox::OnEditChange);
}

void CMaskComboBox::SetOwner(CMaskCombo* owner, CMaskExampleStatic* example) {
  m_owner = owner;
  m_example = example;
}

void CMaskComboBox::OnEditChange(const QString& text) {
  m_lastText = text;
  if (m_example) {
    const std::string mask = S(text);
    m_example->SetMask(&mask, CaseAsIs);
  }
  if (m_owner) m_owner->PostMaskChanged();
}

// The combo box has the focus for its edit field and hands the focus events on to it.
void CMaskComboBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit* edit = lineEdit();
  // Cursor and selection are read before the default handling, so that focusInEvent can put them
  // back.
  m_cursor = edit->cursorPosition();
  m_selStart = edit->selectionStart();
  m_selLength = static_cast<int>(edit->selectedText().size());
  QComboBox::focusOutEvent(event);
}

void CMaskComboBox::focusInEvent(QFocusEvent* event) {
  // After the default handling, which may select everything.
  QComboBox::focusInEvent(event);
  // A negative position means that nothing has been saved yet, and the default selection stays.
  if (m_cursor < 0) return;
  QLineEdit* edit = lineEdit();
  // A cursor at the start of the selection means it was made backwards. Selecting from 7 back to 3
  // saves cursor 3, start 3 and length 4; setSelection(7, -4) restores it with the cursor at 3
  // again.
  if (m_selLength > 0 && m_cursor == m_selStart)
    edit->setSelection(m_selStart + m_selLength, -m_selLength);
  else if (m_selLength > 0)
    edit->setSelection(m_selStart, m_selLength);
  else
    edit->setCursorPosition(m_cursor);
}

// ---- the combo ----

CMaskCombo::CMaskCombo(QWidget* parent) : QWidget(parent) {
  m_example = new CMaskExampleStatic(this);
  m_example->setObjectName(QString::number(kIdcMaskComboExample));
  m_example->SetOwner(this);
  m_combo = new CMaskComboBox(this);
  m_combo->setObjectName(QString::number(kIdcMaskComboCombo));
  m_combo->SetOwner(this, m_example);
  m_edit = new CButtonST(this);
  m_edit->setObjectName(QString::number(kIdcMaskComboEdit));
  m_edit->SetShowText(false);
  m_edit->SetIcon(LoadTemplateIcon(IconMaskEdit), LoadTemplateIcon(IconMaskEditHover));
  const QString tip = QString::fromStdString(CTemplateLngString(kStrEditMasks).GetText());
  m_edit->SetTooltipText(&tip);
  m_edit->setAccessibleName(tip);
  setFocusProxy(m_combo);
  setFocusPolicy(Qt::StrongFocus);

  connect(m_edit, &QPushButton::clicked, this, &CMaskCombo::OnEditMasks);
  // activated comes only from a choice by the user, currentIndexChanged also from setCurrentIndex.
  // Loading masks therefore updates the example without announcing a change.
  connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this] { PostMaskChanged(); });
  connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { RefreshExample(m_caseConversion); });
  // sizeHint reads m_combo, so this must follow its creation.
  resize(sizeHint());
}

CMaskCombo::~CMaskCombo() = default;

QSize CMaskCombo::sizeHint() const {
  // The example starts at 30, or 4 below a taller combo box: a combo height of 24 gives 30 + 20 =
  // 50, a height of 32 gives 36 + 20 = 56. resizeEvent uses the same offset, and the two have to
  // stay in step or the example is cut off.
  return {340, std::max(kExampleTop, m_combo->sizeHint().height() + 4) + kExampleHeight};
}
QSize CMaskCombo::minimumSizeHint() const { return {160, sizeHint().height()}; }

void CMaskCombo::resizeEvent(QResizeEvent* event) {
  const int cx = event->size().width();
  const int comboHeight = m_combo->sizeHint().height();
  // The button covers the last 22 pixels, which leaves a gap of 3 beside the combo box. The clamp
  // keeps the width from going negative in a very narrow widget.
  m_combo->setGeometry(0, 0, std::max(0, cx - 25), comboHeight);
  const int button = std::max(kEditButtonSize, comboHeight);
  m_edit->setGeometry(cx - 22, 0, kEditButtonSize + 2, button);
  m_example->setGeometry(0, std::max(kExampleTop, comboHeight + 4), cx, kExampleHeight);
  QWidget::resizeEvent(event);
}

void CMaskCombo::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Updates stay off while the button changes state, so the control repaints once, through
    // update().
    setUpdatesEnabled(false);
    m_edit->EnableWindow(isEnabled());
    setUpdatesEnabled(true);
    update();
  }
  QWidget::changeEvent(event);
}

// Besides the tags this empties the mask list, title, help topic and extension; the counter and
// case settings stay.
void CMaskCombo::ClearTags() {
  m_title.clear();
  m_helpTopic.clear();
  m_extension.clear();
  m_tags.clear();
  m_combo->clear();
}

// Appends the stored masks to those already in the list, and answers true only if at least one was
// added. Numbering must be unbroken, since the first missing key ends the loop. With "<artist>",
// an empty Template1, "<title>" and no Template3, a list that was empty gets two entries.
bool CMaskCombo::LoadMasks(const std::string& optionsSection, const std::string& templateSection) {
  if (templateSection.empty()) return false;
  int added = 0;
  for (unsigned n = 0;; ++n) {
    const std::string v =
        Profile::GetString(templateSection, "Template" + std::to_string(n), "NODATA");
    if (m_combo->findText(Q(v), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) continue;
    if (v == "NODATA") break;
    if (v.empty()) continue;
    m_combo->addItem(Q(v));
    ++added;
  }
  int selection = Profile::GetInt(templateSection, "LastSelection", 0);
  // LastSelection counts list entries, not Template numbers; an index beyond the list falls back
  // to the first mask.
  if (selection < 0 || selection >= m_combo->count()) selection = 0;
  m_combo->setCurrentIndex(m_combo->count() > 0 ? selection : -1);
  m_counterStartAt = LoadCounterStartAt(optionsSection);
  m_counterLength = LoadCounterLength(optionsSection);
  m_caseConversion = LoadCaseConversion(optionsSection);
  // Setting the index above may have drawn the example with the previous case mode, or not at all
  // if the index did not change.
  RefreshExample(m_caseConversion);
  return added > 0;
}

void CMaskCombo::AddMask(const std::string& text) {
  m_combo->addItem(Q(text));
  if (m_combo->count() == 1) m_combo->setCurrentIndex(0);
}

void CMaskCombo::SaveMasks(const std::string& optionsSection, const std::string& templateSection) {
  // This check has to come before DeleteSection, so that a call without both sections leaves the
  // stored masks untouched.
  if (optionsSection.empty() || templateSection.empty()) return;
  // Masks that are gone must not come back with the next load.
  Profile::DeleteSection(templateSection);
  const QString text = m_combo->currentText();
  // A typed mask that is in the list already selects that entry: written again at the end it
  // would be dropped as a duplicate by the next load, and the selection with it.
  int current = m_combo->currentIndex();
  // The index can still point to the last chosen entry after its text was typed over, so it counts
  // only if the texts agree.
  if (current < 0 || m_combo->itemText(current) != text)
    current = m_combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  const int n = m_combo->count();
  for (int i = 0; i < n; ++i)
    Profile::WriteString(templateSection, "Template" + std::to_string(i), S(m_combo->itemText(i)));
  // A typed mask that is not in the list is stored behind it: with three entries it becomes
  // Template3 and LastSelection is 3. The list on screen does not change.
  if (current == -1) {
    Profile::WriteInt(templateSection, "LastSelection", n);
    Profile::WriteString(templateSection, "Template" + std::to_string(n), S(text));
  } else {
    Profile::WriteInt(templateSection, "LastSelection", current);
  }
  Profile::WriteInt(optionsSection, "CounterStartAt", m_counterStartAt);
  Profile::WriteInt(optionsSection, "CounterLength", m_counterLength);
  Profile::WriteInt(optionsSection, "CaseConversion", m_caseConversion);
}

void CMaskCombo::AddDefaultTags(unsigned panelTemplateId, int pagesMask) {
  m_panelTemplateId = panelTemplateId;
  m_pagesMask = pagesMask;
  for (const auto& t : kDefaultTags) {
    const std::string description =
        t.description ? CTemplateLngString(t.description).GetText() : std::string();
    // The null label makes the tag text its own label. The empty example makes the tag vanish from
    // the example line until AddTag supplies one.
    AddTag(t.tag, description.c_str(), "", nullptr, t.command);
  }
}

void CMaskCombo::AddTag(const char* tag, const char* description, const char* example,
                        const char* label, unsigned commandId) {
  // Only the label may be null; a null in one of the other texts ignores the call.
  if (!tag || !description || !example) return;
  MaskTagEntry entry{tag, label ? label : tag, description, example, commandId};
  auto it = std::find_if(m_tags.begin(), m_tags.end(),
                         [&](const MaskTagEntry& e) { return e.tag == entry.tag; });
  // A tag that is already there is replaced whole but keeps its place, so adding "<artist>" again
  // can give the default entry an example without moving it.
  if (it != m_tags.end())
    *it = std::move(entry);
  else
    m_tags.push_back(std::move(entry));
  RefreshExample(m_caseConversion);
}

void CMaskCombo::SetTagSetRows(int folderRow, int fileRow) {
  // An index outside the table leaves that row as it was, so -1 changes only the other one.
  if (folderRow >= 0 && folderRow < kTagSetRowCount) m_folderRow = theTagSetTable[folderRow];
  if (fileRow >= 0 && fileRow < kTagSetRowCount) m_fileRow = theTagSetTable[fileRow];
}

void CMaskCombo::SetExtension(const char* extension) {
  // Null keeps the present extension, while an empty string removes it.
  if (extension) m_extension = extension;
  RefreshExample(m_caseConversion);
}

std::string CMaskCombo::GetMaskText() const { return S(m_combo->currentText()); }

void CMaskCombo::RefreshExample(int caseMode) {
  const std::string mask = GetMaskText();
  m_example->SetMask(&mask, caseMode);
}

// An empty preview brings back the example built from the tags.
void CMaskCombo::SetPreview(Preview preview) {
  m_preview = std::move(preview);
  RefreshExample(m_caseConversion);
}

void CMaskCombo::PostMaskChanged() {
  // The queued call lets the current event handler finish before listeners run, and Qt drops it if
  // this widget is destroyed first. Calls are not merged: each one emits its own MaskChanged.
  QMetaObject::invokeMethod(this, [this] { emit MaskChanged(); }, Qt::QueuedConnection);
}

void CMaskCombo::OnEditMasks() {
  {
    CMaskEditorDlg dialog(this);
    // The result is not checked, so the example is redrawn and MaskChanged posted however the
    // dialog was closed. The inner block destroys the dialog before either happens.
    dialog.exec();
  }
  RefreshExample(m_caseConversion);
  PostMaskChanged();
}
