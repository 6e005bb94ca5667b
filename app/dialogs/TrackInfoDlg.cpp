/*
 * Shows one track's details in a floating tool window: tabs chosen by conversion mode, each backed
 * by a ready-made text, plus a form for editing tags on the Album tab. Showing a track builds the
 * page texts first, then makes a tab for each listed page whose text is not empty, and finally
 * selects the remembered tab. Edits go straight into the track item, after a check that it is
 * still in the track list, and from there to its output names and the list row. The m_filling flag
 * marks changes the window makes itself, so that they are not taken for the user's. A small
 * services class owns the single window, creates it on demand and destroys it after the fade-out
 * that closing starts.
 */
#include "app/dialogs/TrackInfoDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppIcons.h"
#include "app/FrameServices.h"
#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/Lng.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "core/TrackListLoader.h"
#include "core/ui/WindowHelpers.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/StringIds.h"

namespace {

QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }
QString Q(const CStr& s) { return QString::fromUtf8(s.GetText()); }
// Gives the language text as UTF-8 bytes for use as a printf format. The result is a temporary, so
// constData() on it is valid only within the full expression that calls asprintf.
QByteArray Fmt(unsigned id) { return CLngString(id).GetText().c_str(); }

bool IsCdMode(int mode) { return mode == ModeCdToWav || mode == ModeCdToMp3 || mode == ModeCdToOgg || mode == ModeCdToWma; }

// The formats a mode reads or writes, in page order WAV, MP3, OGG, WMA.
bool UsesFormat(int mode, int page) {
  // WAV is tested by exclusion: every mode counts as using it except the two that go from CD
  // straight to OGG or WMA. ModeCdToMp3, for example, uses the WAV and MP3 pages.
  switch (page) {
    case CTrackInfoDlg::PageWav: return mode != ModeCdToOgg && mode != ModeCdToWma;
    case CTrackInfoDlg::PageMp3: return mode == ModeCdToMp3 || mode == ModeWavToMp3 || mode == ModeMp3ToWav;
    case CTrackInfoDlg::PageOgg: return mode == ModeWavToOgg || mode == ModeOggToWav || mode == ModeCdToOgg;
    case CTrackInfoDlg::PageWma: return mode == ModeCdToWma || mode == ModeWmaToWav || mode == ModeWavToWma;
    default: return false;
  }
}
// True only when the format is the mode's input file. The CD modes give false for every page,
// since their input is the disc; the status texts use this to tell "ready to encode" from
// "created".
bool ReadsFormat(int mode, int page) {
  switch (page) {
    case CTrackInfoDlg::PageWav: return mode == ModeWavToMp3 || mode == ModeWavToOgg || mode == ModeWavToWma;
    case CTrackInfoDlg::PageMp3: return mode == ModeMp3ToWav;
    case CTrackInfoDlg::PageOgg: return mode == ModeOggToWav;
    case CTrackInfoDlg::PageWma: return mode == ModeWmaToWav;
    default: return false;
  }
}

// Any page other than MP3, OGG or WMA falls back to the WAV part, so callers should pass only the
// four format pages.
const CTrackFormatInfo& PartOf(const CTrackItem& item, int page) {
  switch (page) {
    case CTrackInfoDlg::PageMp3: return item.mp3;
    case CTrackInfoDlg::PageOgg: return item.ogg;
    case CTrackInfoDlg::PageWma: return item.wma;
    default: return item.wav;
  }
}

// Tabs by mode after General and Album.
const std::vector<CTrackInfoDlg::Page>& PagesOfMode(int mode) {
  using P = CTrackInfoDlg::Page;
  // Indexed by the numeric mode value, so the rows must stay in the order of the mode constants. A
  // listed page is only a candidate: AddTab drops it when its text is empty, as happens to WAV in
  // ModeCdToOgg, where BuildWavText returns nothing.
  static const std::vector<P> kPages[10] = {
      {P::PageCdData, P::PageCdTrack, P::PageWav},
      {P::PageCdData, P::PageCdTrack, P::PageWav, P::PageMp3},
      {P::PageWav, P::PageMp3},
      {P::PageWav, P::PageOgg},
      {P::PageOgg, P::PageWav},
      {P::PageCdData, P::PageCdTrack, P::PageWav, P::PageOgg},
      {P::PageCdData, P::PageCdTrack, P::PageWma},
      {P::PageWma, P::PageWav},
      {P::PageWav, P::PageWma},
      {P::PageMp3, P::PageWav},
  };
  static const std::vector<P> kNone;
  // A mode outside 0 to 9 gets an empty list, which leaves just General and Album.
  return mode >= 0 && mode < 10 ? kPages[mode] : kNone;
}

}  // namespace

CTrackInfoTextPane::CTrackInfoTextPane(QWidget* parent) : QWidget(parent) {}

void CTrackInfoTextPane::setText(const QString& text) {
  m_text = text;
  update();
}

void CTrackInfoTextPane::paintEvent(QPaintEvent*) {
  if (m_text.isEmpty()) return;
  QPainter painter(this);
  // The page texts line their values up with tabs at every eighth average character.
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WordWrap);
  // With an average character width of 7 pixels, a tab stop falls every 56 pixels.
  option.setTabStopDistance(8.0 * fontMetrics().averageCharWidth());
  QString text = m_text;
  // The texts mix "\r\n" and "\n". Both are reduced to "\n", and stray carriage returns are
  // dropped so that they are not drawn.
  text.replace("\r\n", "\n").remove('\r');
  painter.drawText(QRectF(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin)), text, option);
}

CTrackInfoDlg::CTrackInfoDlg(IFrameServices& frame) : QDialog(frame.GetWindow(), Qt::Tool), m_frame(frame) {
  setObjectName("TrackInfoDlg");
  setWindowIcon(LoadAppIcon(IconProgram));
  setWindowTitle(Lng(kStrTrackInformation));
  m_tabs = new QTabBar(this);
  m_tabs->setObjectName("TrackInfoTabs");
  m_tabs->setExpanding(false);
  m_stack = new QStackedWidget(this);
  m_pane = new CTrackInfoTextPane(m_stack);
  m_pane->setObjectName("TrackInfoText");
  m_tagForm = new QWidget(m_stack);
  auto* form = new QFormLayout(m_tagForm);
  // Makes a field of the tag form. The read-only ones (number, year, album) are for display and
  // have no edit handler connected below.
  auto edit = [&](const char* name, bool readOnly) {
    auto* e = new QLineEdit(m_tagForm);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
  };
  m_title = edit("Title", false);
  m_number = edit("Number", true);
  m_artist = edit("Artist", false);
  m_year = edit("Year", true);
  m_album = edit("Album", true);
  m_comment = edit("Comments", false);
  m_genre = new QComboBox(m_tagForm);
  m_genre->setObjectName("Genre");
  // The blank first entry stands for "no genre", so genre n sits at index n + 1. FillTagFields
  // relies on this shift.
  m_genre->addItem(QString());
  for (int i = 0; i < kGenreCount; ++i) m_genre->addItem(QString::fromUtf8(GetGenreNameAt(i)));
  m_genre->setEnabled(false);
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(m_number, 1);
  auto* yearLabel = new QLabel(Lng(kStrTagYear), m_tagForm);
  yearLabel->setObjectName("YearLabel");
  yearLabel->setBuddy(m_year);  // its mnemonic moves to the field instead of showing as "&"
  numberRow->addWidget(yearLabel);
  numberRow->addWidget(m_year, 2);
  form->addRow(Lng(kStrColumnTitle) + ":", m_title);
  form->addRow(Lng(kStrColumnNumber) + ":", numberRow);
  form->addRow(Lng(kStrTagArtist), m_artist);
  form->addRow(Lng(kStrTagAlbum), m_album);
  form->addRow(Lng(kStrTagComments), m_comment);
  form->addRow(QString::fromUtf8(CLngString(kStrInfoGenre).GetText().c_str()), m_genre);
  m_stack->addWidget(m_pane);
  m_stack->addWidget(m_tagForm);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(0);
  layout->addWidget(m_tabs);
  layout->addWidget(m_stack, 1);
  m_stack->setFrameShape(QFrame::StyledPanel);
  // The size has to be set before PlaceInsideScreen runs, because that uses width() and height()
  // to keep the window on the screen.
  resize(440, 260);

  // tabBarClicked also fires for the tab that is already current, so a click there shows the page
  // afresh, for instance after the busy state has changed. currentChanged covers changes made
  // without a click, such as by keyboard, and is ignored while the tabs are being rebuilt.
  connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int tab) { SelectPage(tab, true); });
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
    if (!m_filling) SelectPage(tab, true);
  });
  // textEdited reports only the user's typing, not setText, so filling the form does not write
  // back to the item. The numbers 0, 1 and 2 are the field codes OnTagEdited decodes.
  connect(m_title, &QLineEdit::textEdited, this, [this] { OnTagEdited(0); });
  connect(m_artist, &QLineEdit::textEdited, this, [this] { OnTagEdited(1); });
  connect(m_comment, &QLineEdit::textEdited, this, [this] { OnTagEdited(2); });
  PlaceInsideScreen();
}

CTrackInfoDlg::~CTrackInfoDlg() = default;

void CTrackInfoDlg::PlaceInsideScreen() {
  // Until the user has moved the window once, the flag is 0 and the window system chooses the
  // place.
  if (Profile::GetInt("Settings", "TrackInfoPosChnaged", 0) == 0) return;
  QPoint at(Profile::GetInt("Settings", "TrackInfoX", 100), Profile::GetInt("Settings", "TrackInfoY", 100));
  // screenAt gives null when the saved point lies on no screen, for example after a monitor was
  // unplugged; the primary screen is used then.
  QScreen* screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // On an area with left 0 and right 1919, a window 440 wide can start at 1480 at most, so a
    // saved 1800 becomes 1480. The inner max keeps the upper bound from falling below the lower
    // one when the window is wider than the screen, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height() + 1)));
  }
  move(at);
  m_placed = true;
}

void CTrackInfoDlg::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // Moves made while the window is hidden, such as the one in PlaceInsideScreen, are not the
  // user's and must not be saved or set the flag.
  if (!isVisible()) return;
  Profile::WriteInt("Settings", "TrackInfoX", x());
  Profile::WriteInt("Settings", "TrackInfoY", y());
  Profile::WriteInt("Settings", "TrackInfoPosChnaged", 1);
}

// Without this filter QDialog would press a default button on Enter and reject the dialog on
// Escape, bypassing the fade-out in closeEvent.
void CTrackInfoDlg::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape do nothing; the close box closes the window.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void CTrackInfoDlg::closeEvent(QCloseEvent* event) {
  // The window fades out first; then the track list's services forget it and destroy it.
  event->ignore();
  // A second close request during the fade is ignored, so that the fade and the destruction are
  // started only once.
  if (m_closing) return;
  m_closing = true;
  // The zero timer puts the destruction off until control is back in the event loop, so the window
  // is not torn down from inside its own fade callback.
  FadeOutWindow(this, [] { QTimer::singleShot(0, [] { CloseTrackInfoWindow(); }); });
}

void CTrackInfoDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  MakeWindowLayered(this);
}

// Walks the list comparing addresses and never dereferences m_item itself. Gives null when nothing
// matches, and callers must then leave the item alone.
CTrackItem* CTrackInfoDlg::GetShownItem() const {
  // Only an item still in the list: the shown one may have been freed by a reload.
  for (CTrackItem* item = theTrackList; item; item = item->next)
    if (item == m_item) return item;
  return nullptr;
}

QString CTrackInfoDlg::PaneText() const { return m_pane->text(); }

// Returns true when the item's pages were filled. A null item, or any exception while filling,
// ends in a single tab with a placeholder text and returns false.
bool CTrackInfoDlg::ShowTrack(CTrackItem* item) {
  m_item = item;
  if (item) {
    try {
      FillTabs(item);
      return true;
    } catch (...) {
    }
  }
  // Suppresses the currentChanged signals that removing and adding tabs sends out. The reset
  // further down also clears a flag left set if FillTabs threw halfway.
  m_filling = true;
  while (m_tabs->count()) m_tabs->removeTab(0);
  m_tabPages.clear();
  m_tabs->addTab(QString::fromUtf8(CLngString(kStrInfoTabInfo).GetText().c_str()));
  m_tabPages.push_back(PageGeneral);
  m_filling = false;
  m_stack->setCurrentWidget(m_pane);
  m_pane->setText("\n\n\n\t\tNo information to view");
  return false;
}

// Adds a tab only for a page that has text, and records its page in m_tabPages at the same index,
// which is how SelectPage finds it again. The two must always change together.
void CTrackInfoDlg::AddTab(Page page, bool exists, unsigned captionId) {
  if (m_texts[page].isEmpty()) return;
  QString caption = Lng(captionId);
  // Angle brackets mark something that does not exist yet or any more. The mnemonic "&" is
  // removed, so "&WAV" would become "<WAV>".
  if (!exists) caption = "<" + caption.remove('&') + ">";
  m_tabs->addTab(caption);
  m_tabPages.push_back(page);
}

// Builds every text before touching the tabs, since AddTab decides by whether a text is empty.
// Clearing m_texts first keeps the previous track's pages from reappearing.
void CTrackInfoDlg::FillTabs(CTrackItem* item) {
  const int mode = theSettings.GetMode();
  const bool cd = IsCdMode(mode);
  m_texts.fill(QString());
  // In a CD mode a track that is not audio gets only the data page, plus the CD track page with
  // its "not available" line when the track is not present. With General and Album left empty,
  // their tabs are not made.
  if (cd && !item->cd.isAudio) {
    m_texts[PageCdData] = BuildCdDataText(*item);
    if (!item->cd.present) m_texts[PageCdTrack] = BuildCdTrackText(*item);
  } else {
    m_texts[PageGeneral] = BuildGeneralText(*item);
    m_texts[PageAlbum] = BuildAlbumText(*item);
    FillTagFields(item);
    m_texts[PageCdTrack] = BuildCdTrackText(*item);
    m_texts[PageWav] = BuildWavText(*item);
    for (int page : {PageMp3, PageOgg, PageWma}) m_texts[page] = BuildFileText(*item, page);
  }
  // Must come after FillTagFields, which sets the flag back to false when it ends. Set earlier, it
  // would be lost and the rebuild would overwrite the remembered page.
  m_filling = true;
  while (m_tabs->count()) m_tabs->removeTab(0);
  m_tabPages.clear();
  AddTab(PageGeneral, true, kStrInfoTabGeneral);
  AddTab(PageAlbum, true, kStrInfoTabAlbum);
  for (Page page : PagesOfMode(mode)) {
    switch (page) {
      case PageCdData: AddTab(page, true, kStrInfoTabCdData); break;
      case PageCdTrack: AddTab(page, item->cd.present, item->cd.isSegment ? kStrInfoTabCdSegment : kStrInfoTabCdTrack); break;
      case PageWav: AddTab(page, item->wav.present, kStrInfoTabWav); break;
      case PageMp3: AddTab(page, item->mp3.present, kStrInfoTabMp3); break;
      case PageOgg: AddTab(page, item->ogg.present, kStrInfoTabOgg); break;
      case PageWma: AddTab(page, item->wma.present, kStrInfoTabWma); break;
      default: break;
    }
  }
  setWindowTitle(cd ? Lng(item->cd.isSegment ? kStrSegmentInformation : kStrTrackInformation) : Lng(kStrFileInformation));
  // The saved value is a tab position, not a page, so it can mean another page in another mode.
  // With 3 tabs a saved 4 is clamped to 2; with none the result is 0, which SelectPage rejects.
  const int p = std::clamp(Profile::GetInt("Settings", "LastItemInfoPage", 0), 0, std::max(0, m_tabs->count() - 1));
  m_tabs->setCurrentIndex(p);
  m_filling = false;
  // Called directly because the currentChanged handler was muted during filling. Passing false
  // leaves the saved position alone, so a 4 clamped to 2 here is still 4 for a track with more
  // tabs.
  SelectPage(p, false);
}

void CTrackInfoDlg::SelectPage(int tab, bool fromUser) {
  // Also catches the -1 that Qt reports for a click beside the tabs or for an empty tab bar.
  if (tab < 0 || tab >= static_cast<int>(m_tabPages.size())) return;
  if (fromUser) Profile::WriteInt("Settings", "LastItemInfoPage", tab);
  const Page page = m_tabPages[static_cast<size_t>(tab)];
  // The Album page is the editable form only while no conversion runs; during one it falls through
  // to the read-only text made by BuildAlbumText.
  if (page == PageAlbum && !m_frame.App().IsBusy()) {
    ShowTagFields(true);
    return;
  }
  ShowTagFields(false);
  ShowText(m_texts[page].isEmpty() && page == PageGeneral ? m_texts[PageCdData] : m_texts[page]);
}

void CTrackInfoDlg::ShowTagFields(bool on) {
  if (!on) {
    m_stack->setCurrentWidget(m_pane);
    return;
  }
  m_stack->setCurrentWidget(m_tagForm);
  const bool busy = m_frame.App().IsBusy();
  for (QLineEdit* e : {m_title, m_artist, m_comment}) e->setEnabled(!busy);
  // The artist can be typed per track only when the compilation setting is on.
  m_artist->setReadOnly(!theSettings.GetCompilation());
}

void CTrackInfoDlg::ShowText(const QString& text) {
  // An empty text leaves the pane as it was instead of blanking it.
  if (text.isEmpty()) return;
  m_pane->setText(text);
}

void CTrackInfoDlg::FillTagFields(const CTrackItem* item) {
  m_filling = true;
  m_title->setText(Q(item->tags.title));
  m_artist->setText(Q(item->tags.artist));
  m_album->setText(Q(item->tags.album));
  m_year->setText(Q(item->tags.year));
  m_comment->setText(Q(item->tags.comment));
  // Maps genre to index with the shift of one: -1 gives 0 (blank), 0 gives 1. Numbers outside the
  // known range also show the blank entry.
  m_genre->setCurrentIndex(item->tags.genre + 1 >= 0 && item->tags.genre + 1 <= kGenreCount ? item->tags.genre + 1 : 0);
  // Track number 0 means none and is shown as an empty field.
  m_number->setText(item->tags.track ? QString::number(item->tags.track) : QString());
  m_filling = false;
}

// Runs on each keystroke in title, artist or comment. It writes the whole field to the item, then
// has the output names rebuilt and the list row redrawn, in that order so that the row can show
// the new names.
void CTrackInfoDlg::OnTagEdited(int field) {
  if (m_filling) return;
  CTrackItem* item = GetShownItem();
  if (!item) return;
  if (item->busy || m_frame.App().IsBusy()) {
    // The worker owns the item's tags and names while it converts it.
    MsgBox::Show("The track is being converted. Edit it when the conversion has ended.", "Trackwright",
                 MsgBox::IconWarning);
    // Puts the item's own values back, since the rejected keystroke is already in the field.
    FillTagFields(item);
    return;
  }
  const QByteArray text = (field == 0 ? m_title : field == 1 ? m_artist : m_comment)->text().toUtf8();
  if (field == 0) {
    item->tags.title = text.constData();
    // Set only for titles typed here, which marks them as the user's own.
    item->tags.titleEdited = true;
  } else if (field == 1) {
    item->tags.artist = text.constData();
  } else {
    item->tags.comment = text.constData();
  }
  item->UpdateOutputNames();
  m_frame.UpdateSelectedRow(item);
}

// ---- page texts ----

QString CTrackInfoDlg::BuildGeneralText(const CTrackItem& item) const {
  // The format is a language text, so every translation must keep the same conversions in the same
  // order and types as the arguments here. The compiler cannot check this; the same goes for the
  // other page builders that use Fmt.
  const int mode = theSettings.GetMode();
  QString text = QString::asprintf(Fmt(kStrInfoGeneralLines).constData(), item.tags.title.GetText(), item.seconds,
                                   item.GetStatusText().GetText());
  static const char* const kHeads[] = {"WAV\t\t: ", "\nMP3\t\t: ", "\nOGG\t\t: ", "\nWMA\t\t: "};
  // The loop and the index into kHeads need PageWav to PageWma to be consecutive, in the order
  // WAV, MP3, OGG, WMA.
  for (int page = PageWav; page <= PageWma; ++page) {
    if (!UsesFormat(mode, page)) continue;
    const CTrackFormatInfo& part = PartOf(item, page);
    text += kHeads[page - PageWav];
    text += part.present ? Q(part.GetFullPath()) : Lng(kStrDoesNotExist);
  }
  return text;
}

QString CTrackInfoDlg::BuildAlbumText(const CTrackItem& item) const {
  // One Yes/No covers both tag versions: Yes when either ID3v1 or ID3v2 is to be written.
  const QString id3 = Lng(item.tags.writeId3v1 || item.tags.writeId3v2 ? kStrYes : kStrNo);
  return QString::asprintf(Fmt(kStrInfoTagLines).constData(), id3.toUtf8().constData(), item.tags.track,
                           item.tags.title.GetText(), item.tags.artist.GetText(), item.tags.album.GetText(),
                           item.tags.year.GetText(), GetGenreNameAt(item.tags.genre), item.tags.comment.GetText());
}

QString CTrackInfoDlg::BuildCdTrackText(const CTrackItem& item) const {
  // The empty result outside the CD modes is what keeps the tab from appearing. Inside them,
  // trackIndex counts from 0, so index 0 is shown as track 1. The casts fix the argument types
  // that the variadic call receives.
  if (!IsCdMode(theSettings.GetMode())) return {};
  QString text = QString::asprintf(Fmt(kStrInfoCdTrackLines).constData(), item.cd.trackIndex + 1, int(item.cd.startSector),
                                   int(item.cd.endSector), long(item.cd.byteLength), item.playTimeText.GetText(),
                                   item.cd.startText.GetText(), item.cd.endText.GetText());
  if (!item.cd.present) text += "\r\n" + Lng(kStrCdTrackNotAvailable);
  return text;
}

QString CTrackInfoDlg::BuildCdDataText(const CTrackItem& item) const {
  return QString::asprintf("Sectors:\t%ld - %ld\r\nSize:\t%ld bytes", long(item.cd.startSector),
                           long(item.cd.endSector), long(item.cd.byteLength));
}

QString CTrackInfoDlg::BuildWavText(const CTrackItem& item) const {
  const int mode = theSettings.GetMode();
  if (mode == ModeCdToOgg || mode == ModeCdToWma) return {};
  // Shown twice, in whole units of 1024 bytes and in units of 1048576: 5242880 bytes give 5120 and
  // 5.0.
  const uint64_t size = item.wav.size;
  QString text = QString::asprintf(Fmt(kStrInfoWavFileLines).constData(), item.wav.fileName.GetText(), item.wav.folder.GetText(),
                                   long(size >> 10), double(size) / 1048576.0,
                                   GetWaveFormatTagName(item.wav.header.formatTag).GetText(),
                                   int(item.wav.header.sampleRate),
                                   (item.wav.header.channels == 2 ? Lng(kStrStereo) : Lng(kStrMono)).toUtf8().constData());
  text += Lng(WavStatusId(item, mode));
  return text;
}

// Picks the closing status line from the mode, the WAV file's presence and whether it is only
// temporary. In ModeCdToMp3 with deleteAfter set, it goes from "created then deleted" (neither
// file there) to "deleted after encoding" (WAV there) to "file deleted" (only the MP3 left).
unsigned CTrackInfoDlg::WavStatusId(const CTrackItem& item, int mode) {
  const bool present = item.wav.present;
  switch (mode) {
    case ModeCdToWav:
      return present ? kStrFileCreated : kStrFileCreatedAfterExtracting;
    case ModeCdToMp3: case ModeWavToMp3: case ModeWavToOgg: case ModeWavToWma:
      // A WAV file that goes after encoding: gone once the encoded file is there.
      if (item.wav.deleteAfter) return present ? kStrWavDeletedAfterEncoding : item.GetTargetPart().present ? kStrFileDeletedAfterEncoding : kStrFileCreatedThenDeleted;
      // A WAV file that is kept is the input in the WAV modes, hence ready to encode; in
      // ModeCdToMp3 it is an intermediate result, hence created.
      if (present) return ReadsFormat(mode, PageWav) ? kStrFileReadyToEncode : kStrFileCreated;
      return kStrFileCreatedAfterExtracting;
    default:  // the WAV file is the output
      return present ? kStrFileCreated : kStrFileDeletedAfterEncoding;
  }
}

// Gives the text for MP3, OGG or WMA, or nothing when the mode does not use the format, so that no
// tab is made. OGG and WMA share one format text.
QString CTrackInfoDlg::BuildFileText(const CTrackItem& item, int page) const {
  const int mode = theSettings.GetMode();
  if (!UsesFormat(mode, page)) return {};
  if (page == PageMp3) return BuildMp3Text(item.mp3, mode);
  const CTrackFormatInfo& part = PartOf(item, page);
  const uint64_t size = part.size;
  QString text = QString::asprintf(Fmt(kStrInfoOggFileLines).constData(), part.fileName.GetText(), part.folder.GetText(),
                                   long(size >> 10), double(size) / 1048576.0, part.GetDescription().GetText());
  // An input file always gets a status line. An output file gets one only once it exists; until
  // then the brackets on its tab say so.
  if (ReadsFormat(mode, page)) text += Lng(part.present ? kStrFileReadyToEncode : kStrFileDeletedAfterEncoding);
  else if (part.present) text += Lng(kStrFileCreated);
  return text;
}

QString CTrackInfoDlg::BuildMp3Text(const CMp3Info& mp3, int mode) const {
  const Mp3EncoderSettings& s = mp3.settings;
  // An input file's version comes from its frame header (1 is MPEG 1, 0 MPEG 2, 2 MPEG 2.5);
  // a file to be encoded has the encoder's (0 is MPEG 1, 1 MPEG 2).
  const bool mpeg1 = ReadsFormat(mode, PageMp3) ? s.MPEGVersion == 1 : s.MPEGVersion == 0;
  const CStr channels = mp3.GetChannelModeName();
  // Returns a byte array by value; the temporaries live until asprintf has returned, so their
  // constData() pointers stay valid during the call.
  auto yesNo = [](int32_t flag) { return Lng(flag ? kStrYes : kStrNo).toUtf8(); };
  return QString::asprintf(Fmt(kStrInfoMp3FileLines).constData(), mp3.fileName.GetText(), mp3.folder.GetText(), long(mp3.size >> 10),
                           double(mp3.size) / 1048576.0, mpeg1 ? 1 : 2, int(s.SampleRate),
                           channels.IsEmpty() ? "Unspec." : channels.GetText(),
                           mp3.GetBitrateSummary().GetText(), yesNo(s.Copyright).constData(),
                           yesNo(s.Private).constData(), yesNo(s.Original).constData(), yesNo(s.CRC).constData());
}

// ---- the services ----

void CTrackInfoWindowServices::CreateTrackInfoWindow() {
  // Keeps to one window: calling this again while it exists changes nothing.
  if (m_window) return;
  m_window = new CTrackInfoDlg(m_frame);
}

void CTrackInfoWindowServices::ShowTrack(CTrackItem* item, bool justCreated) {
  if (!m_window) return;
  m_window->ShowTrack(item);
  // Only a new window is shown here; an existing one just gets new contents, so stepping through
  // the list does not call show() again.
  if (justCreated) m_window->show();
}

void CTrackInfoWindowServices::DestroyTrackInfoWindow() {
  if (!m_window) return;
  // Uses hide() rather than close(), because closeEvent refuses every close and would start the
  // fade again. deleteLater lets pending events finish, and clearing the pointer at once lets the
  // next create call make a new window.
  m_window->hide();
  m_window->deleteLater();
  m_window = nullptr;
}
