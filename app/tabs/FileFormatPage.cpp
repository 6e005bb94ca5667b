/*
 * Builds the controls for the output folder, the disc type, the file-name template and the
 * playlist, and carries what the user chooses into theSettings. LoadFromSettings goes the other
 * way and refills the controls; m_loading is set meanwhile, so that the handlers for disc type and
 * masks do not take the refill for user input. A mask change runs through OnTemplateChanged, which
 * stores the masks, applies them and only then refreshes the file-name example. Playlist options
 * are edited in a local copy and count only once SetPlaylistOptions has taken it back. The folder
 * history lives in the combo box between LoadHistory in the constructor and SaveHistory in the
 * destructor.
 */
#include "app/tabs/FileFormatPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "app/templates/MaskCombo.h"
#include "controls/ButtonST.h"
#include "controls/MenuImages.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/Lng.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {

// Profile section of the folder history: "Count" holds the number of entries, and "Dir1", "Dir2"
// and so on hold the folders, numbered from 1.
constexpr const char* kHistorySection = "OutputDir";

// How the two template combos are set up in each mode: the tag-button panel, title and
// extension of the file-name combo, its folder rows (album, compilation) and file row, and the
// playlist combo's panel and rows (album, compilation).
struct ModeMasks {
  unsigned panel;
  unsigned title;  // text id of the mask editor's caption: "WAV Filename Format" and so on
  const char* extension;
  int folderAlbum, folderCompilation, fileRow;
  unsigned playlistPanel;
  int playlistAlbum, playlistCompilation;
};
// CurrentModeMasks indexes this table with the mode value, so the rows must stay in the order of
// the mode constants; a mode without a row would get zeros and a null extension. Modes that write
// WAV use row numbers one higher than their counterparts: CD to MP3 has 1, 9 and 3 for the file
// name and 7 and 11 for the playlist, CD to WAV has 2, 10 and 4, then 8 and 12.
const ModeMasks kModeMasks[ModeCount] = {
    {kDlgFileTagsCdToWav, kStrWavFilenameFormat, ".wav", 2, 10, 4, kDlgPlaylistTagsCdToWav, 8, 12},
    {kDlgFileTagsCdToMp3, kStrMp3FilenameFormat, ".mp3", 1, 9, 3, kDlgPlaylistTagsCdToMp3, 7, 11},
    {kDlgFileTagsWavToMp3, kStrMp3FilenameFormat, ".mp3", 1, 9, 5, kDlgPlaylistTagsWavToMp3, 7, 11},
    {kDlgFileTagsWavToOgg, kStrOggFilenameFormat, ".ogg", 1, 9, 5, kDlgPlaylistTagsWavToOgg, 7, 11},
    {kDlgFileTagsOggToWav, kStrWavFilenameFormat, ".wav", 2, 10, 6, kDlgPlaylistTagsOggToWav, 8, 12},
    {kDlgFileTagsCdToOgg, kStrOggFilenameFormat, ".ogg", 1, 9, 3, kDlgPlaylistTagsCdToOgg, 7, 11},
    {kDlgFileTagsCdToWma, kStrWmaFilenameFormat, ".wma", 1, 9, 3, kDlgPlaylistTagsCdToWma, 7, 11},
    {kDlgFileTagsWmaToWav, kStrWavFilenameFormat, ".wav", 2, 10, 6, kDlgPlaylistTagsWmaToWav, 8, 12},
    {kDlgFileTagsWavToWma, kStrWmaFilenameFormat, ".wma", 1, 9, 5, kDlgPlaylistTagsWavToWma, 7, 11},
    {kDlgFileTagsMp3ToWav, kStrWavFilenameFormat, ".wav", 2, 10, 6, kDlgPlaylistTagsMp3ToWav, 8, 12},
};

// Offered for a compilation when LoadMasks finds no playlist masks in the profile. Unlike the
// album list below, none of these uses <artist>.
const char* const kCompilationPlaylists[] = {"<album>", "playlist", "<album> (<year>)",
                                             "<year> <album> (<bitrate> kbps)"};
const char* const kAlbumPlaylists[] = {
    "<album>", "<artist> <year> '<album>'", "playlist", "<artist> - <album>", "<artist> (<year>)",
    "<album> (<bitrate> kbps)", "<year> - <album>", "<year> - <artist> - <album>",
    "(<year>) - <album>", "<artist>"};

QString ToQ(const CStr& text) { return QString::fromUtf8(text.GetText()); }
CStr FromQ(const QString& text) { return CStr(text.toUtf8().toStdString()); }

// Leaves an empty folder empty, because callers take that as "no such folder"; adding the slash
// would turn it into the root directory. "/home/me/Music" becomes "/home/me/Music/", and a folder
// that already ends in a slash is returned as it is.
QString WithSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// Playlist masks are kept separately for each disc type. The answer follows the compilation
// setting at the moment of the call, so it has to be asked for again after SetCompilation.
std::string PlaylistSection() {
  return theSettings.GetCompilation() ? "Templates\\PL_Compilation" : "Templates\\PL";
}

// The output file of the selected track (the first when none is), below the output folder:
// what the file-name template gives it.
std::string SelectedTrackOutputName() {
  IMainWindowServices* window = GetMainWindowServices();
  // Without main window services index 0 is asked for. An index that yields no item falls back to
  // the head of the list, and an empty list gives an empty name.
  const CTrackItem* item = GetTrackItemAt(window ? window->GetSelectedTrackIndex() : 0);
  if (!item) item = theTrackList;
  if (!item) return {};
  std::string path = item->GetOutputFilePath().ToStdString();
  const std::string folder = theSettings.GetOutputDir().ToStdString();
  // Cuts the output folder off only where the path starts with it: with "/music/" the path
  // "/music/Album/01.mp3" becomes "Album/01.mp3". Any other path is shown in full.
  if (!folder.empty() && path.compare(0, folder.size(), folder) == 0) path.erase(0, folder.size());
  return path;
}

// The name the playlist is written under with this template.
std::string PlaylistName(const std::string& mask) {
  // Works on a copy, so trying out a mask for the example leaves the stored options alone. The
  // template has to be set before BuildFileName, which makes fileName from it and the album tags.
  CPlaylistOptions options = theSettings.GetPlaylistOptions();
  options.nameTemplate = CStr(mask);
  options.BuildFileName(theSettings.GetAlbumTags());
  return options.fileName.ToStdString();
}

// A mode outside 0 to ModeCount - 1 gets the CD to MP3 row, so the reference returned is valid for
// whatever the settings hold.
const ModeMasks& CurrentModeMasks() {
  const int mode = theSettings.GetMode();
  return kModeMasks[mode >= 0 && mode < ModeCount ? mode : ModeCdToMp3];
}

}  // namespace

// Creates the controls and connects them, but of their values it loads only the folder history;
// the rest waits for LoadFromSettings. The frame may be null, which is why m_frame is tested
// before each use.
CTABFileFormat::CTABFileFormat(IFrameServices* frame, QWidget* parent)
    : CTABPage(kDlgFileFormatTab, parent, frame) {
  m_helpTopic = "00_tab_filename.htm";
  auto* layout = new QVBoxLayout(Body());

  auto* top = new QHBoxLayout;
  auto* folderGroup = new QGroupBox(LngText(kStrBaseOutputDirectory), this);
  SetControlId(folderGroup, kIdcFileFormatFolderGroup);
  auto* folderLayout = new QGridLayout(folderGroup);
  m_history = new QComboBox(folderGroup);
  SetControlId(m_history, kIdcFileFormatHistory);
  m_history->setInsertPolicy(QComboBox::InsertAlphabetically);
  m_history->setMinimumContentsLength(30);
  m_history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_browse = new CButtonST(folderGroup);
  SetControlId(m_browse, kIdcFileFormatBrowse);
  m_browse->SetIcon(ThemeIcon("folder-open").pixmap(16, 16), ThemeIcon("folder").pixmap(16, 16));
  m_myMusic = new CButtonST(folderGroup);
  m_myMusic->setText(LngText(kStrMyMusic));
  SetControlId(m_myMusic, kIdcFileFormatMyMusic);
  m_sharedMusic = new CButtonST(folderGroup);
  m_sharedMusic->setText(LngText(kStrSharedMusic));
  SetControlId(m_sharedMusic, kIdcFileFormatSharedMusic);
  m_inputDir = new CButtonST(folderGroup);
  m_inputDir->setText(LngText(kStrInputDirectory));
  SetControlId(m_inputDir, kIdcFileFormatInputDir);
  folderLayout->addWidget(m_history, 0, 0, 1, 4);
  folderLayout->addWidget(m_browse, 0, 4);
  folderLayout->addWidget(m_myMusic, 1, 0);
  folderLayout->addWidget(m_sharedMusic, 1, 1);
  folderLayout->addWidget(m_inputDir, 1, 2);
  folderLayout->setColumnStretch(3, 1);
  auto* discGroup = new QGroupBox(LngText(kStrDiscType), this);
  SetControlId(discGroup, kIdcFileFormatDiscGroup);
  auto* discLayout = new QVBoxLayout(discGroup);
  m_discType = new QComboBox(discGroup);
  SetControlId(m_discType, kIdcFileFormatDiscType);
  // The order matters: OnDiscType takes index 1 as compilation, and LoadFromSettings selects by
  // the same rule.
  m_discType->addItem(LngText(kStrDiscAlbum));
  m_discType->addItem(LngText(kStrDiscCompilation));
  discLayout->addWidget(m_discType);
  discLayout->addStretch(1);
  top->addWidget(folderGroup, 1);
  top->addWidget(discGroup);
  layout->addLayout(top);

  auto* maskGroup = new QGroupBox(LngText(kStrSubdirectoryAndFilename), this);
  SetControlId(maskGroup, kIdcFileFormatMaskGroup);
  auto* maskLayout = new QVBoxLayout(maskGroup);
  m_fileMask = new CMaskCombo(maskGroup);
  SetControlId(m_fileMask, kIdcFileFormatFileMask);
  maskLayout->addWidget(m_fileMask);
  layout->addWidget(maskGroup);

  auto* playlistGroup = new QGroupBox(this);
  SetControlId(playlistGroup, kIdcFileFormatPlaylistGroup);
  auto* playlistLayout = new QGridLayout(playlistGroup);
  m_playlist = new QCheckBox(LngText(kStrPlaylist), playlistGroup);
  SetControlId(m_playlist, kIdcFileFormatPlaylist);
  m_createAs = new QLabel(LngText(kStrCreateAs), playlistGroup);
  SetControlId(m_createAs, kIdcFileFormatCreateAs);
  m_playlistType = new QComboBox(playlistGroup);
  SetControlId(m_playlistType, kIdcFileFormatPlaylistType);
  // The order fixes the stored type, which is the index plus one: 1 for M3U, 2 for extended M3U, 3
  // for PLS.
  m_playlistType->addItems({LngText(kStrM3uPlaylist), LngText(kStrExtendedM3uPlaylist), LngText(kStrPlsPlaylist)});
  m_createAs->setBuddy(m_playlistType);
  m_playlistMask = new CMaskCombo(playlistGroup);
  SetControlId(m_playlistMask, kIdcFileFormatPlaylistMask);
  m_absolute = new QCheckBox(LngText(kStrAbsolutePlaylistPaths), playlistGroup);
  SetControlId(m_absolute, kIdcFileFormatAbsolute);
  playlistLayout->addWidget(m_playlist, 0, 0, 1, 3);
  playlistLayout->addWidget(m_createAs, 1, 0);
  playlistLayout->addWidget(m_playlistType, 1, 1);
  playlistLayout->addWidget(m_playlistMask, 2, 0, 1, 3);
  playlistLayout->addWidget(m_absolute, 3, 0, 1, 3);
  playlistLayout->setColumnStretch(2, 1);
  layout->addWidget(playlistGroup);
  layout->addStretch(1);

  // Choosing a folder is left to the frame's command, so without a frame this button does nothing.
  connect(m_browse, &QPushButton::clicked, this, [this] {
    if (m_frame) m_frame->Commands().Execute(kCmdOutputDirectory);
  });
  // QComboBox::activated comes only from a choice by the user, not from setCurrentIndex. Handlers
  // connected this way stay quiet while the page selects items itself, and code that selects for
  // the user must call them directly, as ChooseQuickFolder does.
  connect(m_history, qOverload<int>(&QComboBox::activated), this, [this] { ApplyOutputDirSelection(); });
  connect(m_myMusic, &QPushButton::clicked, this, [this] { ChooseQuickFolder(MyMusicFolder()); });
  connect(m_sharedMusic, &QPushButton::clicked, this, [this] { ChooseQuickFolder(SharedMusicFolder()); });
  connect(m_inputDir, &QPushButton::clicked, this,
          [this] { ChooseQuickFolder(ToQ(theSettings.GetInputDir())); });
  connect(m_discType, qOverload<int>(&QComboBox::activated), this, [this] { OnDiscType(); });
  connect(m_playlist, &QCheckBox::clicked, this, [this] { OnPlaylistSwitch(); });
  connect(m_playlistType, qOverload<int>(&QComboBox::activated), this, [this] { OnPlaylistType(); });
  connect(m_absolute, &QCheckBox::clicked, this, [this] {
    if (m_loading) return;
    CPlaylistOptions options = theSettings.GetPlaylistOptions();
    options.fullPaths = m_absolute->isChecked() ? 1 : 0;
    theSettings.SetPlaylistOptions(options);
  });
  // The example lines show what is written: the mask in the edit field is applied to the
  // track items as soon as it changes.
  m_fileMask->SetPreview([](const std::string&) { return SelectedTrackOutputName(); });
  // This example is worked out from the mask passed in. The file-name example ignores its argument
  // and reads the track item, so it is up to date only after the mask has been applied to the
  // items.
  m_playlistMask->SetPreview(PlaylistName);
  connect(m_fileMask, &CMaskCombo::MaskChanged, this, [this] { OnTemplateChanged(); });
  connect(m_playlistMask, &CMaskCombo::MaskChanged, this, [this] { OnTemplateChanged(); });

  LoadHistory();
}

// The history combo is a child widget and still exists here, as Qt deletes the children in the
// base class destructor, after this body. theSettings must outlive the page, since SaveHistory
// reads the output folder from it.
CTABFileFormat::~CTABFileFormat() { SaveHistory(); }

void CTABFileFormat::AddToolTips() {
  const std::pair<unsigned, unsigned> tips[] = {{kIdcFileFormatBrowse, kStrTipBrowseOutput},       {kIdcFileFormatHistory, kStrTipOutputDirectory},
                                                {kIdcFileFormatPlaylistType, kStrTipPlaylistType}, {kIdcFileFormatDiscType, kStrTipDiscType},
                                                {kIdcFileFormatMyMusic, kStrTipMyMusic},      {kIdcFileFormatSharedMusic, kStrTipSharedMusic},
                                                {kIdcFileFormatInputDir, kStrTipInputDirectory}};
  for (const auto& [control, text] : tips) AddToolTip(control, text);
}

QString CTABFileFormat::MyMusicFolder() {
  return WithSlash(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
}

QString CTABFileFormat::SharedMusicFolder() {
  return WithSlash(QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation));
}

// The whole list is searched for an equal path before the insert position is sought, because the
// ordering below does respect case and equal paths need not be neighbours in it.
int CTABFileFormat::AddDirToHistory(const QString& path) {
  for (int i = 0; i < m_history->count(); ++i)
    if (m_history->itemText(i).compare(path, Qt::CaseInsensitive) == 0) return i;
  // Stops at the first item not less than the path: with "/a/" and "/c/" in the list, "/b/" goes
  // in at index 1. A path greater than all the others is appended.
  int at = 0;
  while (at < m_history->count() && m_history->itemText(at) < path) ++at;
  m_history->insertItem(at, path);
  return at;
}

void CTABFileFormat::LoadHistory() {
  const int count = Profile::GetInt(kHistorySection, "Count", 0);
  // However many the stored count names, the history shows no more than its own length.
  for (int i = 1; i <= count && i <= kHistoryMax; ++i) {
    // Missing or empty entries are skipped, so fewer folders than the count may appear. The stored
    // order is lost here, since AddDirToHistory sorts.
    const std::string dir = Profile::GetString(kHistorySection, "Dir" + std::to_string(i), "");
    if (!dir.empty()) AddDirToHistory(QString::fromStdString(dir));
  }
  // With no history stored, the list starts with the two quick folders, as far as the desktop has
  // them.
  if (count == 0) {
    for (const QString& folder : {MyMusicFolder(), SharedMusicFolder()})
      if (!folder.isEmpty()) AddDirToHistory(folder);
  }
}

void CTABFileFormat::SaveHistory() {
  // The folder in use is kept first; the rest in the list's order, up to what is read back.
  QStringList dirs;
  const QString current = ToQ(theSettings.GetOutputDir());
  if (!current.isEmpty()) dirs << current;
  // The current folder is already in the list to be stored, so its copy in the combo is left out.
  // With it in first place, nine of the others fit when kHistoryMax is 10.
  for (int i = 0; i < m_history->count() && dirs.size() < kHistoryMax; ++i)
    if (m_history->itemText(i).compare(current, Qt::CaseInsensitive) != 0) dirs << m_history->itemText(i);
  // The count limits what LoadHistory reads. When the history shrinks from 10 to 3 entries, "Dir4"
  // and above may remain in the profile but are no longer looked at.
  Profile::WriteInt(kHistorySection, "Count", static_cast<int>(dirs.size()));
  for (int i = 0; i < dirs.size(); ++i)
    Profile::WriteString(kHistorySection, "Dir" + std::to_string(i + 1), dirs[i].toStdString());
}

// Takes the folder from the combo's current item, so the selection has to be made before the call.
// Nothing changes when no item is selected.
void CTABFileFormat::ApplyOutputDirSelection() {
  if (m_history->currentIndex() < 0) return;
  theSettings.SetOutputDir(FromQ(m_history->currentText()));
  if (m_frame) m_frame->RedrawInfoBar();
}

// Puts the folder into the history if needed, selects it and then takes the same way as a choice
// in the combo. An empty folder leaves the current one in place.
void CTABFileFormat::ChooseQuickFolder(const QString& folder) {
  if (folder.isEmpty()) return;
  m_history->setCurrentIndex(AddDirToHistory(folder));
  ApplyOutputDirSelection();
}

void CTABFileFormat::OnDiscType() {
  if (m_loading) return;
  // The compilation flag comes first, then the template section, because LoadFromSettings reads
  // both to decide which masks and tag rows to show.
  theSettings.SetCompilation(m_discType->currentIndex() == 1);
  theSettings.SelectTemplateSection();
  // The template section changed: its masks are loaded and the selected one applied.
  LoadFromSettings();
  SetFileNameMask(m_fileMask->GetMaskText().c_str(), true);
  if (m_frame) m_frame->RefreshAll();
}

// Brings the playlist controls in line with the stored options and the busy state. It writes no
// settings, so callers have to store their changes first.
void CTABFileFormat::UpdatePlaylistControls() {
  const CPlaylistOptions options = theSettings.GetPlaylistOptions();
  m_playlistMask->SetExtension(options.GetExtension());
  const bool busy = IsBusy();
  m_playlist->setEnabled(!busy);
  // The controls below the check box are usable only with the playlist switched on and no run
  // busy. setChecked does not emit clicked, so OnPlaylistSwitch is not triggered from here.
  const bool on = options.disabled == 0 && !busy;
  m_playlist->setChecked(on);
  if (on && options.type >= 1 && options.type <= 3) m_playlistType->setCurrentIndex(options.type - 1);
  for (QWidget* w : std::initializer_list<QWidget*>{m_createAs, m_absolute, m_playlistType, m_playlistMask})
    w->setEnabled(on);
  m_playlistMask->update();
}

void CTABFileFormat::OnPlaylistSwitch() {
  CPlaylistOptions options = theSettings.GetPlaylistOptions();
  // The mask in the edit field is stored together with the switch, so that BuildPlaylistFileName
  // works with what the user sees.
  options.nameTemplate = CStr(m_playlistMask->GetMaskText());
  options.disabled = m_playlist->isChecked() ? 0 : 1;
  theSettings.SetPlaylistOptions(options);
  theSettings.BuildPlaylistFileName();
  UpdatePlaylistControls();
}

void CTABFileFormat::OnPlaylistType() {
  CPlaylistOptions options = theSettings.GetPlaylistOptions();
  // Turns the index back into the stored type, 0 to 2 into 1 to 3; a value above 3 would become 1.
  options.type = m_playlistType->currentIndex() + 1;
  if (options.type > 3) options.type = 1;
  options.nameTemplate = CStr(m_playlistMask->GetMaskText());
  theSettings.SetPlaylistOptions(options);
  theSettings.BuildPlaylistFileName();
  m_playlistMask->SetExtension(theSettings.GetPlaylistOptions().GetExtension());
  UpdatePlaylistControls();
}

// Runs for a change in either mask combo and handles both. The return during loading is essential:
// the combos are then only partly filled, and saving them would overwrite the stored masks.
void CTABFileFormat::OnTemplateChanged() {
  if (m_loading) return;
  const std::string section = theSettings.GetTemplateSection();
  m_fileMask->SaveMasks("Mask_Editor_File", section);
  // Counter start, counter length and case conversion come from the profile, not from the combo,
  // and are read after SaveMasks. They reach the settings before the symbol table and the file
  // mask are renewed.
  theSettings.SetMaskCounter(CMaskComboProfile::LoadCounterStartAt("Mask_Editor_File"),
                             CMaskComboProfile::LoadCounterLength("Mask_Editor_File"),
                             CMaskComboProfile::LoadCaseConversion("Mask_Editor_File"));
  theSettings.ReloadSymbolTable();
  theSettings.RefreshFileMask(true);
  SetFileNameMask(m_fileMask->GetMaskText().c_str(), true);
  UpdateTrackInfoWindow(-1);

  m_playlistMask->SaveMasks("Mask_Editor_Playlist", PlaylistSection());
  // Fetched again after the file mask has been handled, then changed and stored as a whole. The
  // file name is built last, from the new template and case conversion.
  CPlaylistOptions options = theSettings.GetPlaylistOptions();
  options.caseConversion = CMaskComboProfile::LoadCaseConversion("Mask_Editor_Playlist");
  options.nameTemplate = CStr(m_playlistMask->GetMaskText());
  theSettings.SetPlaylistOptions(options);
  theSettings.BuildPlaylistFileName();
  m_playlistMask->SetExtension(options.GetExtension());
  // Comes after SetFileNameMask because the example shows the output name of a track item;
  // refreshed earlier, it would still show the name from the previous mask.
  m_fileMask->RefreshExample(m_fileMask->m_caseConversion);
  m_playlistMask->update();
  if (m_frame) m_frame->RefreshAll();
}

void CTABFileFormat::LoadFromSettings() {
  // Stays set until the last line, so a MaskChanged signal sent while the combos are refilled is
  // ignored by OnTemplateChanged.
  m_loading = true;
  const bool busy = IsBusy();
  const bool compilation = theSettings.GetCompilation();
  CPlaylistOptions options = theSettings.GetPlaylistOptions();
  m_absolute->setChecked(options.fullPaths != 0);
  m_discType->setCurrentIndex(compilation ? 1 : 0);
  for (QWidget* w : std::initializer_list<QWidget*>{m_discType, m_inputDir, m_myMusic, m_sharedMusic})
    w->setEnabled(!busy);

  const ModeMasks& masks = CurrentModeMasks();
  m_fileMask->ClearTags();
  m_fileMask->LoadMasks("Mask_Editor_File", theSettings.GetTemplateSection());
  m_playlistMask->ClearTags();
  // The built-in masks are used only when the profile gives none for this disc type, so a list the
  // user has changed is not mixed with them.
  if (!m_playlistMask->LoadMasks("Mask_Editor_Playlist", PlaylistSection())) {
    if (compilation)
      for (const char* mask : kCompilationPlaylists) m_playlistMask->AddMask(mask);
    else
      for (const char* mask : kAlbumPlaylists) m_playlistMask->AddMask(mask);
  }
  m_playlistMask->m_title = CLngString(kStrPlaylistFilenameFormat).GetText();
  m_playlistMask->m_helpTopic = "04_tab_filename.htm#playlist";
  if (options.disabled == 0 && options.type >= 1 && options.type <= 3)
    m_playlistType->setCurrentIndex(options.type - 1);

  m_fileMask->AddDefaultTags(masks.panel, MaskPagesAll);
  m_fileMask->m_title = CLngString(masks.title).GetText();
  m_fileMask->m_helpTopic = "04_tab_filename.htm#template";
  m_fileMask->SetExtension(masks.extension);
  m_fileMask->SetTagSetRows(compilation ? masks.folderCompilation : masks.folderAlbum, masks.fileRow);
  m_playlistMask->AddDefaultTags(masks.playlistPanel, MaskPagesAll);
  const int playlistRow = compilation ? masks.playlistCompilation : masks.playlistAlbum;
  // A mask combo takes a folder row and a file row. The playlist has a single row per disc type
  // and passes it as both, for example 7 and 7 for an album in CD to MP3.
  m_playlistMask->SetTagSetRows(playlistRow, playlistRow);
  UpdatePlaylistControls();

  for (QWidget* w : std::initializer_list<QWidget*>{m_fileMask, m_browse, m_history}) w->setEnabled(!busy);
  // The input folder means nothing when the source is a CD, so its button is hidden then.
  m_inputDir->setVisible(!theSettings.IsSourceCd());
  AddDirToHistory(ToQ(theSettings.GetInputDir()));
  // The output folder is selected after the input folder was added, so the index is that of the
  // finished list. It also enters the history here if it was set elsewhere, for instance by the
  // browse command.
  m_history->setCurrentIndex(AddDirToHistory(ToQ(theSettings.GetOutputDir())));

  const CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  // A genre that is not a position in the genre table gives an empty value for <genre> instead of
  // a lookup outside it.
  const std::string genre = IsGenrePosition(tags.genre) ? GetGenreNameAt(tags.genre) : "";
  const struct {
    const char* tag;
    unsigned description;
    std::string value;
    unsigned command;
  } albumTags[] = {{"<artist>", kStrTagTrackArtist, tags.artist.ToStdString(), kIdcTagArtist},
                   {"<album>", kStrTagAlbumTitle, tags.album.ToStdString(), kIdcTagAlbum},
                   {"<year>", kStrTagTrackYear, tags.year.ToStdString(), kIdcTagYear},
                   {"<genre>", kStrTagAlbumGenre, genre, kIdcTagGenre},
                   {"<comment>", kStrTagComment, tags.comment.ToStdString(), kIdcTagComment},
                   {"<composer>", kStrTagComposerName, tags.composer.ToStdString(), kIdcTagComposer},
                   {"<bitrate>", kStrTagBitrate, theSettings.GetBitrateText().ToStdString(), kIdcTagBitrate}};
  // These tags come on top of the default ones and carry the current album values, so they have to
  // be added again on each load, after ClearTags.
  for (const auto& t : albumTags)
    m_playlistMask->AddTag(t.tag, CTemplateLngString(t.description).GetText().c_str(), t.value.c_str(), nullptr,
                           t.command);
  m_playlistMask->RefreshExample(options.caseConversion);
  m_loading = false;
}
