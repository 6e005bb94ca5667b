/*
 * Edits the tags common to all tracks and the switches for the tag formats, and copies each change
 * to theSettings and to every CTrackItem in theTrackList. kFields ties the controls of a field to
 * its members in CAlbumTagDefaults and CTrackTags, so building, loading and editing share one
 * index. A changed field or genre ends in ApplyTagChange, which renews the file mask, the output
 * names and the Track Information window. LoadFromSettings refills the controls under m_loading so
 * that the refill is not stored as an edit. The case menu only sets the text of an edit, which
 * then takes the same path as typing.
 */
#include "app/tabs/Id3TagPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cstdlib>
#include <ctime>

#include "controls/ButtonST.h"
#include "controls/OdMenu.h"
#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/MenuResources.h"
#include "resources/StringIds.h"

namespace {

// One row per field, in the order of the field constants, as the row number also indexes m_edits,
// m_labels and m_caseButtons. A caseButtonId of 0, as for the year, means the field has no case
// button. The two member pointers name the same tag in the album defaults and in a track's tags.
struct FieldInfo {
  unsigned editId, labelId, labelText, caseButtonId;
  CStr CAlbumTagDefaults::*album;
  CStr CTrackTags::*item;
};

// Artist, album, year, comment, composer, original artist, copyright, URL, encoded by.
const FieldInfo kFields[] = {
    {kIdcId3TagArtist, kIdcId3TagArtistLabel, kStrTagArtist, kIdcId3TagArtistCase,
     &CAlbumTagDefaults::artist, &CTrackTags::artist},
    {kIdcId3TagAlbum, kIdcId3TagAlbumLabel, kStrTagAlbum, kIdcId3TagAlbumCase,
     &CAlbumTagDefaults::album, &CTrackTags::album},
    {kIdcId3TagYear, kIdcId3TagYearLabel, kStrTagYear, 0,
     &CAlbumTagDefaults::year, &CTrackTags::year},
    {kIdcId3TagComment, kIdcId3TagCommentLabel, kStrTagComments, kIdcId3TagCommentCase,
     &CAlbumTagDefaults::comment, &CTrackTags::comment},
    {kIdcId3TagComposer, kIdcId3TagComposerLabel, kStrTagComposer, kIdcId3TagComposerCase,
     &CAlbumTagDefaults::composer, &CTrackTags::composer},
    {kIdcId3TagOrigArtist, kIdcId3TagOrigArtistLabel, kStrTagOriginalArtist, kIdcId3TagOrigArtistCase,
     &CAlbumTagDefaults::origArtist, &CTrackTags::origArtist},
    {kIdcId3TagCopyright, kIdcId3TagCopyrightLabel, kStrTagCopyright, kIdcId3TagCopyrightCase,
     &CAlbumTagDefaults::copyright, &CTrackTags::copyright},
    {kIdcId3TagUrl, kIdcId3TagUrlLabel, kStrTagUrl, kIdcId3TagUrlCase,
     &CAlbumTagDefaults::url, &CTrackTags::url},
    {kIdcId3TagEncodedBy, kIdcId3TagEncodedByLabel, kStrTagEncodedBy, kIdcId3TagEncodedByCase,
     &CAlbumTagDefaults::encodedBy, &CTrackTags::encodedBy},
};

QString ToQ(const CStr& text) { return QString::fromUtf8(text.GetText()); }
CStr FromQ(const QString& text) { return CStr(text.toUtf8().toStdString()); }

// Recognises a letter by its having two cases. Digits, punctuation and letters of scripts without
// case give false and so end a word in ChangeCase.
bool IsLetter(QChar c) { return c.toUpper() != c.toLower(); }

}  // namespace

CTABID3Tag::CTABID3Tag(QWidget* parent) : CTABPage(kDlgId3TagTab, parent) {
  m_helpTopic = "00_tab_id3_tag.htm";
  auto* layout = new QVBoxLayout(Body());
  auto* switches = new QHBoxLayout;
  // The order is that of TagKind: the loop index is cast to it in LoadFromSettings and compared
  // with it in OnSwitch.
  const unsigned switchIds[4] = {kIdcId3TagV1, kIdcId3TagV2, kIdcId3TagOgg, kIdcId3TagWma};
  // The ID3v2 caption is made from the ID3v1 text by turning each "1" into "2", so a translation
  // needs only the one string.
  QString v2 = LngText(kStrWriteId3v1Tag);
  v2.replace(QLatin1Char('1'), QLatin1Char('2'));
  const QString switchTexts[4] = {LngText(kStrWriteId3v1Tag), v2, LngText(kStrWriteOggTag), LngText(kStrWriteWmaTag)};
  for (int kind = 0; kind < 4; ++kind) {
    m_switches[kind] = new QCheckBox(switchTexts[kind], this);
    SetControlId(m_switches[kind], switchIds[kind]);
    switches->addWidget(m_switches[kind]);
    connect(m_switches[kind], &QCheckBox::clicked, this, [this, kind] { OnSwitch(kind); });
  }
  switches->addStretch(1);
  layout->addLayout(switches);

  auto* columns = new QHBoxLayout;
  auto* left = new QGridLayout;
  auto* extra = new QGroupBox(LngText(kStrExtendedTagInformation), this);
  SetControlId(extra, kIdcId3TagExtraGroup);
  auto* right = new QGridLayout(extra);
  for (int f = 0; f < FieldCount; ++f) {
    const FieldInfo& info = kFields[f];
    // Fields from Composer on belong to the group of extended tags on the right, the earlier ones
    // to the left column.
    QWidget* owner = f >= Composer ? static_cast<QWidget*>(extra) : this;
    m_labels[f] = new QLabel(LngText(info.labelText), owner);
    SetControlId(m_labels[f], info.labelId);
    m_edits[f] = new QLineEdit(owner);
    SetControlId(m_edits[f], info.editId);
    m_labels[f]->setBuddy(m_edits[f]);
    QGridLayout* grid = f >= Composer ? right : left;
    // Leaves a gap for the genre, which is added later at row Year + 1. Artist, album and year
    // take rows 0 to 2, the comment moves from 3 to 4, and the right column starts again at 0 with
    // the composer.
    const int row = f >= Composer ? f - Composer : (f > Year ? f + 1 : f);
    grid->addWidget(m_labels[f], row, 0);
    grid->addWidget(m_edits[f], row, 1);
    if (info.caseButtonId) {
      m_caseButtons[f] = new CButtonST(owner);
      SetControlId(m_caseButtons[f], info.caseButtonId);
      m_caseButtons[f]->SetAsCaseMenuButton(true);
      grid->addWidget(m_caseButtons[f], row, 2);
      connect(m_caseButtons[f], &QPushButton::clicked, this, [this, f] { ShowCaseMenu(m_caseButtons[f], m_edits[f]); });
    }
    connect(m_edits[f], &QLineEdit::textChanged, this, [this, f] { OnFieldEdited(f); });
  }
  // Only digits can be typed, four at most; the empty text also matches, so the year can be
  // cleared.
  m_edits[Year]->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edits[Year]));
  m_edits[Year]->setMaxLength(4);
  m_edits[Year]->setMaximumWidth(m_edits[Year]->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
  m_genreLabel = new QLabel(LngText(kStrTagGenre), this);
  SetControlId(m_genreLabel, kIdcId3TagGenreLabel);
  m_genre = new QComboBox(this);
  SetControlId(m_genre, kIdcId3TagGenre);
  m_genreLabel->setBuddy(m_genre);
  // The empty first item stands for no genre, which shifts the rest by one: the genre at position
  // 0 is item 1.
  m_genre->addItem(QString());
  for (int i = 0; IsGenrePosition(i); ++i) m_genre->addItem(QString::fromUtf8(GetGenreNameAt(i)));
  m_genre->setMaxVisibleItems(20);
  left->addWidget(m_genreLabel, Year + 1, 0);
  left->addWidget(m_genre, Year + 1, 1);
  left->setColumnStretch(1, 1);
  right->setColumnStretch(1, 1);
  right->setRowStretch(FieldCount - Composer, 1);
  left->setRowStretch(Comment + 2, 1);
  connect(m_genre, qOverload<int>(&QComboBox::activated), this, [this] { OnGenreChanged(); });
  columns->addLayout(left, 1);
  columns->addWidget(extra, 1);
  layout->addLayout(columns, 1);
}

void CTABID3Tag::AddToolTips() {
  const std::pair<unsigned, unsigned> tips[] = {
      {kIdcId3TagGenre, kStrTipGenre}, {kIdcId3TagAlbum, kStrTipAlbum}, {kIdcId3TagArtist, kStrTipArtist}, {kIdcId3TagYear, kStrTipYear},
      {kIdcId3TagComment, kStrTipComments}, {kIdcId3TagV1, kStrTipWriteId3v1}, {kIdcId3TagV2, kStrTipWriteId3v2}, {kIdcId3TagOgg, kStrTipWriteOggTag},
      {kIdcId3TagWma, kStrTipWriteWmaTag}, {kIdcId3TagCommentCase, kStrTipClearComments}, {kIdcId3TagArtistCase, kStrTipClearArtist},
      {kIdcId3TagAlbumCase, kStrTipClearAlbum}, {kIdcId3TagComposer, kStrTipComposer}, {kIdcId3TagCopyright, kStrTipCopyright},
      {kIdcId3TagEncodedBy, kStrTipEncodedBy}, {kIdcId3TagComposerCase, kStrTipClearComposer}, {kIdcId3TagCopyrightCase, kStrTipClearCopyright},
      {kIdcId3TagEncodedByCase, kStrTipClearEncodedBy}, {kIdcId3TagUrlCase, kStrTipClearUrl}, {kIdcId3TagOrigArtistCase, kStrTipClearOriginalArtist},
      {kIdcId3TagUrl, kStrTipUrl}, {kIdcId3TagOrigArtist, kStrTipOriginalArtist}};
  for (const auto& [control, text] : tips) AddToolTip(control, text);
}

QLineEdit* CTABID3Tag::GetEdit(unsigned id) const {
  for (int f = 0; f < FieldCount; ++f)
    if (kFields[f].editId == id) return m_edits[f];
  return nullptr;
}

// Null has two meanings here: no field has this edit id, or the field has no case button.
CButtonST* CTABID3Tag::GetCaseButton(unsigned editId) const {
  for (int f = 0; f < FieldCount; ++f)
    if (kFields[f].editId == editId) return m_caseButtons[f];
  return nullptr;
}

void CTABID3Tag::LoadFromSettings() {
  // setText below emits textChanged, which calls OnFieldEdited. Without this flag the empty texts
  // shown for CD to WAV would be stored and wipe the tags in the settings and in the items.
  m_loading = true;
  const int mode = theSettings.GetMode();
  const CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  const int values[4] = {tags.GetUseTagV1(), tags.GetUseTagV2(), tags.GetUseTagOgg(), tags.GetUseTagWma()};
  for (int kind = 0; kind < 4; ++kind) m_switches[kind]->setChecked(values[kind] != 0);
  m_genre->setCurrentIndex(IsGenrePosition(tags.genre) ? tags.genre + 1 : 0);
  for (int f = 0; f < FieldCount; ++f) {
    // CD to WAV writes no tags beyond the basic ones; the values stay stored for other modes.
    const bool shown = f <= Year || mode != ModeCdToWav;
    m_edits[f]->setText(shown ? ToQ(tags.*kFields[f].album) : QString());
  }
  const bool busy = IsBusy();
  const bool usable = !busy && HasUsableTracks();
  for (int kind = 0; kind < 4; ++kind) {
    // A switch can be used only when no run is busy, its tag kind is enabled in this mode and
    // there are usable tracks. Whether it is visible depends on the mode and the tag kind alone.
    m_switches[kind]->setEnabled(!busy && tags.IsEnabled(mode, static_cast<TagKind>(kind)) && HasUsableTracks());
    m_switches[kind]->setVisible(tags.IsShown(mode, static_cast<TagKind>(kind)));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_genre, m_genreLabel, m_edits[Artist], m_labels[Artist],
                                                    m_edits[Album], m_labels[Album], m_edits[Year], m_labels[Year]})
    w->setEnabled(usable);
  EnableCaseButton(Album, usable && !tags.album.IsEmpty());
  // The artist's case button stays off for a compilation; OnFieldEdited applies the same condition
  // while the user types.
  EnableCaseButton(Artist, usable && !tags.artist.IsEmpty() && !theSettings.GetCompilation());
  // The comment needs at least one of the two ID3 switches, while the extended fields below need
  // the ID3v2 switch and a mode other than CD to WAV. This is why OnSwitch reloads the page for
  // these two.
  const bool comment = usable && (values[TagId3v1] || values[TagId3v2]);
  m_edits[Comment]->setEnabled(comment);
  m_labels[Comment]->setEnabled(comment);
  EnableCaseButton(Comment, comment && !m_edits[Comment]->text().isEmpty());
  const bool extra = usable && values[TagId3v2] && mode != ModeCdToWav;
  for (int f = Composer; f < FieldCount; ++f) {
    m_edits[f]->setEnabled(extra);
    m_labels[f]->setEnabled(extra);
    EnableCaseButton(f, extra && !m_edits[f]->text().isEmpty());
  }
  m_loading = false;
}

// Accepts a field without a case button and does nothing for it, so callers need not treat the
// year separately.
void CTABID3Tag::EnableCaseButton(int field, bool enable) {
  if (m_caseButtons[field]) m_caseButtons[field]->setEnabled(enable);
}

// The file mask is refreshed before the output names are made again, and the Track Information
// window is updated last, when the items already have their new names.
void CTABID3Tag::ApplyTagChange() {
  if (m_loading) return;
  theSettings.RefreshFileMask(true);
  UpdateAllTrackOutputNames();
  UpdateTrackInfoWindow(-1);
}

void CTABID3Tag::OnSwitch(int kind) {
  const int value = m_switches[kind]->isChecked() ? 1 : 0;
  theSettings.UpdateAlbumTags([kind, value](CAlbumTagDefaults& tags) {
    switch (kind) {
      case TagId3v1: tags.SetUseTagV1(value); break;
      case TagId3v2: tags.SetUseTagV2(value); break;
      case TagVorbis: tags.SetUseTagOgg(value); break;
      default: tags.SetUseTagWma(value); break;
    }
  });
  // Same order as the switches, so the kind picks the member to set. The items are written
  // directly, besides the album tags.
  int32_t CTrackTags::*const kSwitches[4] = {&CTrackTags::writeId3v1, &CTrackTags::writeId3v2,
                                              &CTrackTags::writeVorbis, &CTrackTags::writeWma};
  for (CTrackItem* item = theTrackList; item; item = item->next) item->tags.*kSwitches[kind] = value;
  // Reloading comes after the settings were updated, because LoadFromSettings reads the switches
  // from there.
  if (kind == TagId3v1 || kind == TagId3v2) LoadFromSettings();
}

void CTABID3Tag::OnGenreChanged() {
  // Undoes the shift by the empty first item: item 0 gives -1 for no genre, item 5 gives position
  // 4.
  const int genre = m_genre->currentIndex() - 1;
  theSettings.UpdateAlbumTags([genre](CAlbumTagDefaults& tags) { tags.genre = genre; });
  for (CTrackItem* item = theTrackList; item; item = item->next) item->tags.genre = genre;
  ApplyTagChange();
}

// Runs on each change of the text, typed or set by the case menu, and gives the same text to the
// settings and to each track. The case button is switched off as soon as the field becomes empty.
void CTABID3Tag::OnFieldEdited(int field) {
  if (m_loading) return;
  const CStr text = FromQ(m_edits[field]->text());
  const FieldInfo& info = kFields[field];
  theSettings.UpdateAlbumTags([&](CAlbumTagDefaults& tags) { tags.*info.album = text; });
  for (CTrackItem* item = theTrackList; item; item = item->next) item->tags.*info.item = text;
  EnableCaseButton(field, !text.IsEmpty() && (field != Artist || !theSettings.GetCompilation()));
  ApplyTagChange();
}

QString CTABID3Tag::ChangeCase(unsigned command, const QString& text) {
  QString out = text;
  switch (command) {
    case kCmdCaseUpperFirstLetter:
      out = text.toLower();
      if (!out.isEmpty()) out[0] = out[0].toUpper();
      break;
    case kCmdCaseUpperAllFirstLetters: {
      // The first letter of a word becomes upper case, the others lower. An apostrophe does not
      // end the word, so "don't STOP" gives "Don't Stop"; any other non-letter does, so
      // "rock-n-roll" gives "Rock-N-Roll" and "2nd" gives "2Nd".
      bool inWord = false;
      for (QChar& c : out) {
        if (IsLetter(c)) {
          c = inWord ? c.toLower() : c.toUpper();
          inWord = true;
        } else if (c != QLatin1Char('\'')) {
          inWord = false;
        }
      }
      break;
    }
    case kCmdCaseLowerAll: out = text.toLower(); break;
    case kCmdCaseUpperAll: out = text.toUpper(); break;
    case kCmdCaseRandomize:
      std::srand(static_cast<unsigned>(std::time(nullptr)));
      // Each character gets its case on its own, upper for a random number above half of RAND_MAX.
      // Characters without case stay as they are.
      for (QChar& c : out) c = std::rand() > RAND_MAX / 2 ? c.toUpper() : c.toLower();
      break;
    case kCmdCaseInvert:
      // A character equal to its lower case form is raised, any other lowered: "aBc1" gives
      // "AbC1", the digit having only one form.
      for (QChar& c : out) c = c == c.toLower() ? c.toUpper() : c.toLower();
      break;
    case kCmdCaseClear: out.clear(); break;
    default: break;
  }
  return out;
}

// Opens the menu right below the button, waits for the choice and applies it to the edit. If the
// menu cannot be loaded, the text stays untouched.
void CTABID3Tag::ShowCaseMenu(CButtonST* button, QLineEdit* edit) {
  OdMenu menu;
  if (!menu.LoadMenu(MenuCase)) return;
  OdMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
  // QRect::bottom is the last row inside the button, hence the extra 1: a button 20 high at 100
  // ends at 119, and the menu opens at 120.
  const unsigned command = popup->TrackPopupMenu(QPoint(rect.left(), rect.bottom() + 1));
  // A command ChangeCase does not know returns the same text, and QLineEdit then emits no
  // textChanged. Otherwise that signal leads to OnFieldEdited, which stores the result.
  edit->setText(ChangeCase(command, edit->text()));
}
