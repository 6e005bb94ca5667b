#include "app/templates/TemplateEditorDlg.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <vector>

#include "app/templates/MaskSetup.h"
#include "app/templates/TemplateRichEdit.h"
#include "controls/ButtonST.h"
#include "controls/FolderBrowser.h"
#include "controls/OdMenu.h"
#include "core/AppSettings.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "platform/MessageBox.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(CTemplateLngString(id).GetText()); }
QString Placeholder() { return Text(kStrNewMask); }

// Positions in the UTF-16 text of the editor of a byte position in its UTF-8 form.
int Utf16Position(const std::string& utf8, int bytePosition) {
  return static_cast<int>(QString::fromStdString(utf8.substr(0, static_cast<size_t>(bytePosition))).size());
}

// The tag buttons of each panel template (by command id) and whether it has counter options.
struct PanelTemplate {
  std::vector<unsigned> tags;
  bool counters;
};

const std::map<unsigned, PanelTemplate>& PanelTemplates() {
  static const std::map<unsigned, PanelTemplate> templates = [] {
    auto without = [](std::vector<unsigned> tags, unsigned id) {
      std::erase(tags, id);
      return tags;
    };
    auto with = [](std::vector<unsigned> tags, std::initializer_list<unsigned> ids) {
      tags.insert(tags.end(), ids);
      return tags;
    };
    const std::vector<unsigned> cdToWav = {kIdcTagNumber,  kIdcTagArtist,  kIdcTagAlbum,    kIdcTagTitle,
                                           kIdcTagYear,    kIdcTagGenre,   kIdcTagComment,  kIdcTagComposer,
                                           kIdcTagCounter, kIdcTagPlayTime};
    const auto cdToMp3 = with(cdToWav, {kIdcTagBitrate});
    const auto cdToOgg = without(cdToMp3, kIdcTagComposer);
    const auto wavToMp3 = with(cdToMp3, {kIdcTagFileNumber, kIdcTagFileName});
    const auto wavToOgg = without(wavToMp3, kIdcTagComposer);
    const auto toWav = without(wavToOgg, kIdcTagBitrate);
    const std::vector<unsigned> playlistMp3 = {kIdcTagArtist,  kIdcTagAlbum,          kIdcTagYear,
                                               kIdcTagGenre,   kIdcTagComment,        kIdcTagComposer,
                                               kIdcTagBitrate, kIdcTagNumberOfTracks, kIdcTagPlayTimeAll};
    const auto playlistOgg = without(playlistMp3, kIdcTagComposer);
    const auto playlistWav = without(playlistOgg, kIdcTagBitrate);
    std::map<unsigned, PanelTemplate> m;
    m[kDlgFileTagsCdToWav] = {cdToWav, true};
    for (unsigned id : {kDlgFileTagsCdToMp3, kDlgFileTagsCdToWma}) m[id] = {cdToMp3, true};
    m[kDlgFileTagsCdToOgg] = {cdToOgg, true};
    m[kDlgFileTagsWavToMp3] = {wavToMp3, true};
    for (unsigned id : {kDlgFileTagsWavToOgg, kDlgFileTagsWavToWma}) m[id] = {wavToOgg, true};
    for (unsigned id : {kDlgFileTagsOggToWav, kDlgFileTagsWmaToWav, kDlgFileTagsMp3ToWav}) m[id] = {toWav, true};
    for (unsigned id : {kDlgPlaylistTagsCdToMp3, kDlgPlaylistTagsWavToMp3, kDlgPlaylistTagsCdToWma})
      m[id] = {playlistMp3, false};
    for (unsigned id : {kDlgPlaylistTagsCdToOgg, kDlgPlaylistTagsWavToOgg, kDlgPlaylistTagsWavToWma})
      m[id] = {playlistOgg, false};
    for (unsigned id :
         {kDlgPlaylistTagsCdToWav, kDlgPlaylistTagsOggToWav, kDlgPlaylistTagsWmaToWav, kDlgPlaylistTagsMp3ToWav})
      m[id] = {playlistWav, false};
    return m;
  }();
  return templates;
}

// The caption a tag button has in the template: its tag.
const char* DefaultTagOf(unsigned id) {
  static const std::map<unsigned, const char*> tags = {
      {kIdcTagNumber, "<number>"}, {kIdcTagArtist, "<artist>"}, {kIdcTagAlbum, "<album>"}, {kIdcTagTitle, "<title>"},
      {kIdcTagYear, "<year>"}, {kIdcTagGenre, "<genre>"}, {kIdcTagComment, "<comment>"},
      {kIdcTagComposer, "<composer>"}, {kIdcTagFileNumber, "<filenumber>"}, {kIdcTagFileName, "<filename>"},
      {kIdcTagBitrate, "<bitrate>"}, {kIdcTagCounter, "<counter>"}, {kIdcTagPlayTime, "<playtime>"},
      {kIdcTagSkip, "<skip>"}, {kIdcTagNumberOfTracks, "<number_of_tracks>"}, {kIdcTagPlayTimeAll, "<play_time_all>"},
  };
  const auto it = tags.find(id);
  return it == tags.end() ? "" : it->second;
}

}  // namespace

// ---- mask list ----

CMaskListBox::CMaskListBox(QWidget* parent) : QListWidget(parent) {
  setObjectName(QString::number(kIdcTemplateEditorMaskList));
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::currentRowChanged, this, [this](int) {
    if (signalsBlocked()) return;
    NoteUserSelection();
  });
}

void CMaskListBox::NoteUserSelection() {
  m_previous = m_current;
  m_current = currentRow();
  emit SelectionChangedByUser(m_current);
}

bool CMaskListBox::SetCurSel(int index) {
  if (index < -1 || index >= count()) return false;
  const QSignalBlocker block(this);
  setCurrentRow(index);
  if (index >= 0) item(index)->setSelected(true);
  m_previous = m_current;
  m_current = index;
  return true;
}

void CMaskListBox::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  const int row = indexAt(event->position().toPoint()).row();
  m_dragIndex = -1;
  if (event->button() == Qt::LeftButton && row >= 0 && row < count() - m_trailing &&
      currentRow() == row)
    m_dragIndex = row;
}

void CMaskListBox::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragIndex < 0 || !(event->buttons() & Qt::LeftButton)) {
    QListWidget::mouseMoveEvent(event);
    return;
  }
  const int row = indexAt(event->position().toPoint()).row();
  if (row < 0 || row == m_dragIndex) return;
  if (row >= count() - m_trailing) {
    SetCurSel(m_dragIndex);
    return;
  }
  {
    const QSignalBlocker block(this);
    insertItem(row, takeItem(m_dragIndex));
  }
  m_dragIndex = row;
  SetCurSel(row);
}

void CMaskListBox::mouseReleaseEvent(QMouseEvent* event) {
  m_dragIndex = -1;
  QListWidget::mouseReleaseEvent(event);
}

void CMaskListBox::keyPressEvent(QKeyEvent* event) {
  // Enter belongs to the page.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void CMaskListBox::contextMenuEvent(QContextMenuEvent* event) {
  const int row = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()).row() : -1;
  if (row >= 0 && row != currentRow()) {
    // As a user's change, so that the page can go back to the previous entry.
    {
      const QSignalBlocker block(this);
      setCurrentRow(row);
    }
    NoteUserSelection();
  }
  OdMenu menu(this);
  auto enabled = [this](unsigned id) {
    auto* page = qobject_cast<CTemplateEditorDlg*>(parentWidget());
    CButtonST* button = page ? page->GetButton(id) : nullptr;
    return button && button->isEnabled() ? MF_STRING : MF_GRAYED;
  };
  menu.AppendMenu(enabled(kIdcTemplateEditorMoveUp), kIdcTemplateEditorMoveUp,
                  CTemplateLngString(kStrMoveSelectedMaskUp).GetText().c_str());
  menu.AppendMenu(enabled(kIdcTemplateEditorMoveDown), kIdcTemplateEditorMoveDown,
                  CTemplateLngString(kStrMoveSelectedMaskDown).GetText().c_str());
  menu.AppendMenu(MF_SEPARATOR, 0u, "");
  menu.AppendMenu(enabled(kIdcTemplateEditorDelete), kIdcTemplateEditorAdd,
                  CTemplateLngString(kStrSaveAsNewMask).GetText().c_str());
  menu.AppendMenu(enabled(kIdcTemplateEditorDelete), kIdcTemplateEditorClone,
                  CTemplateLngString(kStrCloneSelectedMask).GetText().c_str());
  menu.AppendMenu(MF_SEPARATOR, 0u, "");
  menu.AppendMenu(enabled(kIdcTemplateEditorDelete), kIdcTemplateEditorDelete,
                  CTemplateLngString(kStrDeleteSelectedMask).GetText().c_str());
  const QPoint at = event->reason() == QContextMenuEvent::Mouse
                        ? event->globalPos()
                        : viewport()->mapToGlobal(visualItemRect(currentItem()).bottomLeft());
  if (const unsigned command = menu.TrackPopupMenu(at)) emit ContextCommand(command);
}

// ---- tag-button panel ----

CTagButtonsDlg::CTagButtonsDlg(unsigned templateId, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(templateId));
  const auto& templates = PanelTemplates();
  const auto it = templates.find(templateId);
  m_known = it != templates.end();
  if (!m_known) return;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tags = new QGridLayout;
  int i = 0;
  constexpr int kColumns = 4;
  for (unsigned id : it->second.tags) {
    auto* b = new CButtonST(QString::fromUtf8(DefaultTagOf(id)), this);
    b->setObjectName(QString::number(id));
    tags->addWidget(b, i / kColumns, i % kColumns);
    m_buttons[id] = b;
    ++i;
  }
  layout->addLayout(tags);
  auto* paths = new QHBoxLayout;
  const struct {
    unsigned id, text, tip;
  } pathButtons[] = {
      {kIdcTagSubFolder, kStrSubFolder, kStrTipSubFolder}, {kIdcTagFolderUp, kStrFolderUpLevel, kStrTipFolderUpLevel}, {kIdcTagAbsolutePath, kStrAbsolutePath, kStrTipAbsolutePath}};
  for (const auto& p : pathButtons) {
    auto* b = new CButtonST(Text(p.text), this);
    b->setObjectName(QString::number(p.id));
    const QString tip = Text(p.tip);
    b->SetTooltipText(&tip);
    paths->addWidget(b);
    m_buttons[p.id] = b;
  }
  layout->addLayout(paths);
  for (auto& [id, button] : m_buttons) {
    button->setMinimumHeight(24);
    connect(button, &QPushButton::clicked, this, [this, id = id] { emit Command(id); });
  }
  if (it->second.counters) {
    auto* group = new QGroupBox(Text(kStrCounterOptions), this);
    group->setObjectName(QString::number(kIdcTemplateEditorGroup));
    auto* row = new QHBoxLayout(group);
    auto* startLabel = new QLabel(Text(kStrCounterStart), group);
    startLabel->setObjectName(QString::number(kIdcTemplateEditorStartLabel));
    m_counterStart = new QSpinBox(group);
    m_counterStart->setObjectName(QString::number(kIdcTemplateEditorCounterStart));
    m_counterStart->setRange(0, 32767);  // five digits
    m_counterStart->setValue(0);
    auto* lengthLabel = new QLabel(Text(kStrCounterLength), group);
    lengthLabel->setObjectName(QString::number(kIdcTemplateEditorLengthLabel));
    m_counterLength = new QSpinBox(group);
    m_counterLength->setObjectName(QString::number(kIdcTemplateEditorCounterLength));
    m_counterLength->setRange(1, 6);  // one digit
    m_counterLength->setValue(1);
    startLabel->setBuddy(m_counterStart);
    lengthLabel->setBuddy(m_counterLength);
    row->addWidget(startLabel);
    row->addWidget(m_counterStart);
    row->addSpacing(12);
    row->addWidget(lengthLabel);
    row->addWidget(m_counterLength);
    row->addStretch(1);
    layout->addWidget(group);
  }
}

CButtonST* CTagButtonsDlg::GetButton(unsigned id) const {
  const auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

// ---- the page ----

CTemplateEditorDlg::CTemplateEditorDlg(QDialog* dialog) : CMaskEditorPage(dialog) {
  setObjectName(QString::number(kDlgTemplateEditor));
}

CButtonST* CTemplateEditorDlg::GetButton(unsigned id) const {
  const auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

bool CTemplateEditorDlg::IsPlaceholder(int index) const {
  return index >= 0 && index >= m_list->count() - m_list->TrailingEntries();
}

void CTemplateEditorDlg::Create() {
  auto* caption = new QLabel(Text(kStrExistentMasks), this);
  caption->setObjectName(QString::number(kIdcTemplateEditorCaption));
  m_list = new CMaskListBox(this);
  m_editor = new CTemplateRichEdit(this);
  caption->setBuddy(m_list);

  const struct {
    unsigned id, icon, hoverIcon, tip, caption;
  } looks[] = {
      {kIdcTemplateEditorMoveUp, IconTemplateMoveUp, IconTemplateMoveUpHover, kStrMoveSelectedMaskUp, kStrMoveMaskUp},
      {kIdcTemplateEditorMoveDown, IconTemplateMoveDown, IconTemplateMoveDownHover, kStrMoveSelectedMaskDown, kStrMoveMaskDown},
      {kIdcTemplateEditorDelete, IconTemplateDelete, IconTemplateDeleteHover, kStrDeleteSelectedMask, kStrDeleteMask},
      {kIdcTemplateEditorAdd, IconTemplateAdd, IconTemplateAddHover, kStrSaveAsNewMask, kStrAddMask},
      {kIdcTemplateEditorClone, IconTemplateClone, IconTemplateCloneHover, kStrCloneSelectedMask, kStrCloneMask},
      {kIdcTemplateEditorSave, IconTemplateSave, IconTemplateSaveHover, kStrSaveMask, 0},
      {kIdcTemplateEditorSaveMenu, IconTemplateSaveMenu, IconTemplateSaveMenuHover, kStrSaveMask, 0},
  };
  for (const auto& look : looks) {
    auto* b = new CButtonST(this);
    b->setObjectName(QString::number(look.id));
    b->SetIcon(LoadTemplateIcon(look.icon), LoadTemplateIcon(look.hoverIcon));
    const QString tip = Text(look.tip);
    b->SetTooltipText(&tip);
    b->setAccessibleName(tip);
    if (look.caption) {
      b->setText(Text(look.caption));
      b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 6px;"));
      b->setMinimumSize(130, 26);
    } else {
      b->SetShowText(false);
      b->setFixedSize(28, m_editor->sizeHint().height());
    }
    m_buttons[look.id] = b;
  }
  m_buttons[kIdcTemplateEditorSaveMenu]->setFixedWidth(18);

  auto* side = new QVBoxLayout;
  for (unsigned id : {kIdcTemplateEditorMoveUp, kIdcTemplateEditorMoveDown, kIdcTemplateEditorDelete,
                      kIdcTemplateEditorAdd, kIdcTemplateEditorClone})
    side->addWidget(m_buttons[id]);
  side->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(m_list, 1);
  top->addLayout(side);
  auto* editRow = new QHBoxLayout;
  editRow->setSpacing(2);
  editRow->addWidget(m_editor, 1);
  editRow->addSpacing(4);
  editRow->addWidget(m_buttons[kIdcTemplateEditorSave]);
  editRow->addWidget(m_buttons[kIdcTemplateEditorSaveMenu]);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addLayout(top, 1);
  layout->addLayout(editRow);
  if (!m_owner) return;

  for (int i = 0; i < m_owner->GetComboBox()->count(); ++i)
    m_list->addItem(m_owner->GetComboBox()->itemText(i));
  m_list->addItem(Placeholder());
  m_list->setMinimumSize(300, 6 * m_list->fontMetrics().height());

  if (m_owner->GetPanelTemplateId() != 0) {
    m_panel = new CTagButtonsDlg(m_owner->GetPanelTemplateId(), this);
    layout->addSpacing(6);
    layout->addWidget(m_panel);
    connect(m_panel, &CTagButtonsDlg::Command, this, &CTemplateEditorDlg::OnTagButton);
  }
  for (const MaskTagEntry& entry : m_owner->GetTags()) {
    m_editor->AddTag(entry.tag);
    if (CButtonST* b = m_panel && entry.commandId ? m_panel->GetButton(entry.commandId) : nullptr) {
      b->setText(QString::fromStdString(entry.label));
      const QString tip = QString::fromStdString(entry.description);
      if (!tip.isEmpty()) b->SetTooltipText(&tip);
    }
  }
  if (m_panel && m_panel->GetCounterStart()) {
    m_panel->GetCounterStart()->setValue(m_owner->m_counterStartAt);
    m_panel->GetCounterLength()->setValue(m_owner->m_counterLength);
  }

  connect(m_list, &CMaskListBox::SelectionChangedByUser, this, &CTemplateEditorDlg::OnMaskSelected);
  connect(m_list, &CMaskListBox::ContextCommand, this, [this](unsigned id) {
    switch (id) {
      case kIdcTemplateEditorMoveUp: OnMoveUp(); break;
      case kIdcTemplateEditorMoveDown: OnMoveDown(); break;
      case kIdcTemplateEditorAdd: OnAddMask(); break;
      case kIdcTemplateEditorClone: OnCloneMask(); break;
      case kIdcTemplateEditorDelete: OnDeleteMask(); break;
      default: break;
    }
  });
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const int row = m_list->row(item);
    if (row >= 0 && !IsPlaceholder(row)) emit OkRequested();
  });
  connect(m_buttons[kIdcTemplateEditorMoveUp], &QPushButton::clicked, this, &CTemplateEditorDlg::OnMoveUp);
  connect(m_buttons[kIdcTemplateEditorMoveDown], &QPushButton::clicked, this, &CTemplateEditorDlg::OnMoveDown);
  connect(m_buttons[kIdcTemplateEditorDelete], &QPushButton::clicked, this, &CTemplateEditorDlg::OnDeleteMask);
  connect(m_buttons[kIdcTemplateEditorAdd], &QPushButton::clicked, this, &CTemplateEditorDlg::OnAddMask);
  connect(m_buttons[kIdcTemplateEditorClone], &QPushButton::clicked, this, &CTemplateEditorDlg::OnCloneMask);
  connect(m_buttons[kIdcTemplateEditorSave], &QPushButton::clicked, this, [this] { SaveMask(); });
  connect(m_buttons[kIdcTemplateEditorSaveMenu], &QPushButton::clicked, this, &CTemplateEditorDlg::OnSaveMenu);
  connect(m_editor, &QTextEdit::textChanged, this, &CTemplateEditorDlg::OnEditorChange);
  connect(m_editor, &QTextEdit::cursorPositionChanged, this,
          &CTemplateEditorDlg::OnEditorSelectionChange);
  connect(m_editor, &QTextEdit::selectionChanged, this,
          &CTemplateEditorDlg::OnEditorSelectionChange);
  m_editor->installEventFilter(this);

  m_list->SetCurSel(m_owner->GetComboBox()->currentIndex());
  m_editor->Attach();
  OnMaskSelected(m_list->currentRow());
  if (m_owner->GetComboBox()->count() == 0) OnAddMask();
}

void CTemplateEditorDlg::FocusList() {
  if (m_list) m_list->setFocus();
}

void CTemplateEditorDlg::LoadIntoEditor(const QString& text) {
  const bool wasLoading = m_loading;
  m_loading = true;
  {
    const QSignalBlocker block(m_editor);
    m_editor->SetText(text);
    const int caret = text == Placeholder() ? 0 : static_cast<int>(text.size());
    m_editor->SetSelection(caret, caret);
    m_editor->Highlight();
    m_editor->SetModified(false);
  }
  OnEditorChange();
  m_loading = wasLoading;
}

void CTemplateEditorDlg::OnEditorChange() {
  const bool on = m_editor->IsModified() && m_list->currentRow() >= 0 && !m_editor->GetText().isEmpty();
  m_buttons[kIdcTemplateEditorSave]->EnableWindow(on);
  m_buttons[kIdcTemplateEditorSaveMenu]->EnableWindow(on);
}

void CTemplateEditorDlg::OnEditorSelectionChange() {
  if (m_loading) return;
  const QString text = m_editor->GetText();
  if (text != Placeholder()) return;
  if (m_editor->SelectionStart() == 0 && m_editor->SelectionEnd() == text.size()) return;
  LoadIntoEditor(QString());
}

void CTemplateEditorDlg::InsertToken(const QString& text, bool atStart) {
  if (m_editor->GetText() == Placeholder()) LoadIntoEditor(QString());
  if (atStart)
    m_editor->InsertAtStart(text);
  else
    m_editor->InsertText(text);
  m_editor->setFocus();
}

bool CTemplateEditorDlg::ValidateMask(const QString& text) {
  if (!m_owner) return true;
  const std::string t = text.toStdString();
  const MaskCheck check = CheckMask(t, m_owner->GetFolderRow(), m_owner->GetFileRow());
  if (check.valid) return true;
  CTemplateLngString message;
  if (check.messageId == kStrCharacterInMask)
    message.LoadFormat(check.messageId, check.what[0]);
  else
    message.LoadFormat(check.messageId, check.what.c_str());
  MsgBox::Show(message.GetText(), m_dialog->windowTitle().toStdString(), MsgBox::IconError);
  m_editor->setFocus();
  m_editor->SetSelection(Utf16Position(t, check.start), Utf16Position(t, check.start + check.length));
  return false;
}

bool CTemplateEditorDlg::SaveMask() {
  const int a = m_list->currentRow();
  if (a < 0 || a > m_list->count() - 1) return false;
  const QString text = m_editor->GetText();
  if (text.isEmpty() || text == Placeholder()) {
    // Nothing that could be stored.
    m_editor->SetModified(false);
    OnEditorChange();
    return true;
  }
  if (!ValidateMask(text)) return false;
  const bool wasPlaceholder = IsPlaceholder(a);
  {
    const QSignalBlocker block(m_list);
    delete m_list->takeItem(a);
    m_list->insertItem(a, text);
    if (wasPlaceholder) m_list->addItem(Placeholder());
  }
  m_list->SetCurSel(a);
  m_editor->SetModified(false);
  OnMaskSelected(a);
  return true;
}

void CTemplateEditorDlg::UpdateMaskButtons(int a) {
  const bool mask = a >= 0 && !IsPlaceholder(a);
  m_buttons[kIdcTemplateEditorMoveUp]->EnableWindow(mask && a > 0);
  m_buttons[kIdcTemplateEditorMoveDown]->EnableWindow(mask && a < m_list->count() - 2);
  m_buttons[kIdcTemplateEditorDelete]->EnableWindow(mask);
  m_buttons[kIdcTemplateEditorClone]->EnableWindow(mask);
}

void CTemplateEditorDlg::OnMaskSelected(int a) {
  if (m_editor->IsModified()) {
    const int answer = MsgBox::Show(CTemplateLngString(kStrSaveEditedMask).GetText(),
                                    m_dialog->windowTitle().toStdString(),
                                    MsgBox::YesNoCancel | MsgBox::IconQuestion);
    if (answer == MsgBox::Cancel) {
      m_list->SetCurSel(m_list->GetPreviousSelection());
      m_editor->setFocus();
      return;
    }
    if (answer == MsgBox::Yes) {
      m_list->SetCurSel(m_list->GetPreviousSelection());
      const int n = m_list->count();
      // A mask that fails the check stays in the editor, unsaved, with the old entry selected.
      if (!SaveMask()) return;
      if (n == a + 1) ++a;
      m_list->SetCurSel(a);
    }
  }
  UpdateMaskButtons(a);
  if (a < 0 || IsPlaceholder(a))
    LoadIntoEditor(a < 0 ? QString() : Placeholder());
  else
    LoadIntoEditor(m_list->item(a)->text());
}

void CTemplateEditorDlg::OnMoveUp() {
  const int a = m_list->currentRow();
  if (a <= 0 || IsPlaceholder(a)) return;
  m_editor->SetModified(false);
  {
    const QSignalBlocker block(m_list);
    m_list->insertItem(a - 1, m_list->takeItem(a));
  }
  m_list->SetCurSel(a - 1);
  OnMaskSelected(a - 1);
}

void CTemplateEditorDlg::OnMoveDown() {
  const int a = m_list->currentRow();
  if (a < 0 || a >= m_list->count() - 2) return;
  m_editor->SetModified(false);
  {
    const QSignalBlocker block(m_list);
    m_list->insertItem(a + 1, m_list->takeItem(a));
  }
  m_list->SetCurSel(a + 1);
  OnMaskSelected(a + 1);
}

void CTemplateEditorDlg::OnDeleteMask() {
  int a = m_list->currentRow();
  if (a < 0 || IsPlaceholder(a)) return;
  m_editor->SetModified(false);
  {
    const QSignalBlocker block(m_list);
    delete m_list->takeItem(a);
  }
  if (IsPlaceholder(a)) a = std::max(a - 1, 0);
  m_list->SetCurSel(a);
  OnMaskSelected(a);
}

void CTemplateEditorDlg::OnAddMask() {
  const int placeholder = m_list->count() - 1;
  m_list->SetCurSel(placeholder);
  OnMaskSelected(placeholder);
  if (m_list->currentRow() != placeholder) return;  // the user kept the edit
  m_editor->SetSelection(0, static_cast<int>(Placeholder().size()));
  m_editor->setFocus();
}

void CTemplateEditorDlg::OnCloneMask() {
  const QString text = m_editor->GetText();
  if (text.isEmpty() || text == Placeholder()) return;
  // A copy is a stored mask like any other: it passes the same check.
  if (!ValidateMask(text)) return;
  const int at = m_list->count() - m_list->TrailingEntries();
  {
    const QSignalBlocker block(m_list);
    m_list->insertItem(at, text);
  }
  m_editor->SetModified(false);
  m_list->SetCurSel(at);
  OnMaskSelected(at);
}

void CTemplateEditorDlg::OnSaveMenu() {
  OdMenu menu(this);
  menu.AppendMenu(MF_STRING, kIdcTemplateEditorSave, CTemplateLngString(kStrSaveMask).GetText().c_str());
  menu.AppendMenu(MF_STRING, kIdcTemplateEditorClone, CTemplateLngString(kStrSaveAsNewMask).GetText().c_str());
  CButtonST* button = m_buttons[kIdcTemplateEditorSaveMenu];
  const unsigned command = menu.TrackPopupMenu(button->mapToGlobal(button->rect().bottomLeft()));
  if (command == kIdcTemplateEditorSave) SaveMask();
  if (command == kIdcTemplateEditorClone) OnCloneMask();
}

QString CTemplateEditorDlg::ChooseFolderToken() {
  // The names are built below the output folder, so the folder is chosen there and inserted
  // relative to it, in the mask's own form.
  const QString output = QString::fromUtf8(theSettings.GetOutputDir().GetText());
  if (!QFileInfo(output).isDir()) {
    CTemplateLngString message;
    message.LoadFormat(kStrOutputFolderMissing, output.toUtf8().constData());
    MsgBox::Show(message.GetText(), m_dialog->windowTitle().toStdString(), MsgBox::IconError);
    return {};
  }
  CFolderBrowser browser;
  browser.m_strInstruction = "Select path";
  browser.m_strRootFolder = output.toUtf8().constData();
  browser.m_strInitialFolder = output.toUtf8().constData();
  if (!browser.Browse(this)) return {};
  const QString relative =
      QDir(output).relativeFilePath(QString::fromUtf8(browser.m_strSelectedPath.GetText()));
  if (relative.isEmpty() || relative == "." || relative.startsWith("..")) return {};
  QString token = QDir::cleanPath(relative);
  token.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return token + QLatin1Char('\\');
}

void CTemplateEditorDlg::OnTagButton(unsigned id) {
  if (!m_owner) return;
  for (const MaskTagEntry& entry : m_owner->GetTags()) {
    if (entry.commandId == id) {
      InsertToken(QString::fromStdString(entry.tag), false);
      return;
    }
  }
  if (id == kIdcTagSubFolder) InsertToken(QStringLiteral("\\"), false);
  if (id == kIdcTagFolderUp) InsertToken(QStringLiteral("..\\"), true);
  if (id == kIdcTagAbsolutePath) {
    const QString token = ChooseFolderToken();
    if (!token.isEmpty()) InsertToken(token, true);
  }
  m_editor->setFocus();
}

bool CTemplateEditorDlg::CanClose() {
  if (!m_owner) return true;
  if (m_editor->IsModified()) {
    const int answer = MsgBox::Show(CTemplateLngString(kStrSaveEditedMask).GetText(),
                                    m_dialog->windowTitle().toStdString(),
                                    MsgBox::YesNoCancel | MsgBox::IconQuestion);
    if (answer == MsgBox::Cancel) return false;
    // A mask the check refuses keeps the dialog open with the text as typed.
    if (answer == MsgBox::Yes && !SaveMask()) return false;
  }
  QComboBox* combo = m_owner->GetComboBox();
  combo->clear();
  const int masks = m_list->count() - m_list->TrailingEntries();
  for (int i = 0; i < masks; ++i) combo->addItem(m_list->item(i)->text());
  const int selected = m_list->currentRow();
  combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected
                                                                    : (combo->count() ? 0 : -1));
  if (m_panel && m_panel->GetCounterStart()) {
    m_owner->m_counterStartAt = m_panel->GetCounterStart()->value();
    m_owner->m_counterLength = m_panel->GetCounterLength()->value();
  }
  return true;
}

bool CTemplateEditorDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The default button while the editor has the focus.
      if (m_list->currentRow() >= 0)
        SaveMask();
      else
        OnAddMask();
      return true;
    }
  }
  return CMaskEditorPage::eventFilter(watched, event);
}
