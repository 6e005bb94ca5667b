// The command ids of the program's menus, bars, accelerators and buttons, by the item that gives
// them. The language files, the menu and bar resources and the command tables all use these values.
#pragma once

// The buttons that close a dialog.
constexpr unsigned IDOK = 1;
constexpr unsigned IDCANCEL = 2;

// The main window.
constexpr unsigned kCmdRefreshCd = 32000;
constexpr unsigned kCmdStop = 32003;
constexpr unsigned kCmdPlayFormat = 32005;
constexpr unsigned kCmdPlayPosition = 32007;
constexpr unsigned kCmdExtractSegment = 32009;
constexpr unsigned kCmdCheckAll = 32011;
constexpr unsigned kCmdUncheckAll = 32012;
constexpr unsigned kCmdFreedbInfo = 32013;
constexpr unsigned kCmdEditTitle = 32024;
constexpr unsigned kCmdVisitWebSite = 32025;
constexpr unsigned kCmdCheckNewVersions = 32026;
constexpr unsigned kCmdHotKeys = 32027;
constexpr unsigned kCmdColumnTitle = 32028;
constexpr unsigned kCmdColumnNumber = 32029;
constexpr unsigned kCmdColumnStartTime = 32030;
constexpr unsigned kCmdColumnPlayTime = 32031;
constexpr unsigned kCmdColumnSize = 32032;
constexpr unsigned kCmdColumnStatus = 32033;
constexpr unsigned kCmdOutputDirectory = 32043;
constexpr unsigned kCmdSelectTab1 = 32044;  // Alt+1 .. Alt+4: the tabs in order
constexpr unsigned kCmdSelectTab2 = 32045;
constexpr unsigned kCmdSelectTab3 = 32046;
constexpr unsigned kCmdSelectTab4 = 32047;
constexpr unsigned kCmdLanguageEnglish = 32049;  // the first item of the language list
constexpr unsigned kCmdSettings = 32062;
constexpr unsigned kCmdMainBar = 32063;
constexpr unsigned kCmdModeCdToWav = 32064;
constexpr unsigned kCmdModeCdToMp3 = 32065;
constexpr unsigned kCmdModeWavToMp3 = 32066;
constexpr unsigned kCmdOpenFile = 32068;
constexpr unsigned kCmdOpenDirectory = 32069;
constexpr unsigned kCmdColumnMp3Size = 32071;
constexpr unsigned kCmdColumnInputDirectory = 32072;
constexpr unsigned kCmdColumnOutputDirectory = 32073;
constexpr unsigned kCmdColumnFilename = 32074;
constexpr unsigned kCmdColumnOutputFilename = 32075;
constexpr unsigned kCmdTrackInfo = 32078;
constexpr unsigned kCmdClearStatus = 32079;
constexpr unsigned kCmdClearStatusAll = 32080;
constexpr unsigned kCmdInfoBar = 32082;
constexpr unsigned kCmdPlayWav = 32084;
constexpr unsigned kCmdPlayMp3 = 32085;
constexpr unsigned kCmdDirectoryTree = 32088;
constexpr unsigned kCmdColumnWavFormat = 32095;
constexpr unsigned kCmdDriveNone = 32097;  // the placeholder of an empty drive list
constexpr unsigned kCmdModeWavToOgg = 32098;
constexpr unsigned kCmdModeOggToWav = 32099;
constexpr unsigned kCmdModeCdToOgg = 32100;
constexpr unsigned kCmdColumnOggFormat = 32101;
constexpr unsigned kCmdColumnOggSize = 32102;
constexpr unsigned kCmdPlayOgg = 32103;
constexpr unsigned kCmdModeMp3ToWav = 32109;
constexpr unsigned kCmdColumnMp3Format = 32110;
constexpr unsigned kCmdSubmitFreedb = 32111;
constexpr unsigned kCmdModeCdToWma = 32113;
constexpr unsigned kCmdModeWmaToWav = 32114;
constexpr unsigned kCmdModeWavToWma = 32115;
constexpr unsigned kCmdStartCdToWma = 32116;
constexpr unsigned kCmdStartWavToWma = 32117;
constexpr unsigned kCmdStartWmaToWav = 32118;
constexpr unsigned kCmdColumnWmaSize = 32119;
constexpr unsigned kCmdColumnWmaFormat = 32120;
constexpr unsigned kCmdPlayWma = 32121;
constexpr unsigned kCmdTrayOpen = 32122;
constexpr unsigned kCmdColumnArtist = 32123;
constexpr unsigned kCmdStartMp3ToWav = 32124;
constexpr unsigned kCmdCaseAsIs = 32125;
constexpr unsigned kCmdCaseUpperFirstLetter = 32126;
constexpr unsigned kCmdCaseUpperAllFirstLetters = 32127;
constexpr unsigned kCmdCaseLowerAll = 32128;
constexpr unsigned kCmdCaseUpperAll = 32129;
constexpr unsigned kCmdCaseRandomize = 32130;
constexpr unsigned kCmdCaseInvert = 32131;
constexpr unsigned kCmdCaseClear = 32132;
constexpr unsigned kCmdStartCdToWav = 32300;
constexpr unsigned kCmdStartCdToMp3 = 32301;
constexpr unsigned kCmdStartCdToOgg = 32302;
constexpr unsigned kCmdStartWavToMp3 = 32303;
constexpr unsigned kCmdStartWavToOgg = 32304;
constexpr unsigned kCmdStartOggToWav = 32305;
constexpr unsigned kCmdAbout = 32769;
constexpr unsigned kCmdHelp = 32770;
constexpr unsigned kCmdPlayerBar = 32775;
constexpr unsigned kCmdEject = 32780;
constexpr unsigned kCmdRewind = 32781;
constexpr unsigned kCmdForward = 32782;
constexpr unsigned kCmdPreviousTrack = 32783;
constexpr unsigned kCmdNextTrack = 32784;
constexpr unsigned kCmdPlayAll = 32785;
constexpr unsigned kCmdPlaySelected = 32786;
constexpr unsigned kCmdStopPlaying = 32787;
constexpr unsigned kCmdPause = 32788;
constexpr unsigned kCmdVolumeControl = 32789;
constexpr unsigned kCmdPlay = 32903;
constexpr unsigned kCmdInvertAll = 32904;
constexpr unsigned kCmdLanguageFirst = 61001;  // kCmdLanguageFirst .. kCmdLanguageLast: the language files
constexpr unsigned kCmdLanguageLast = 61040;
constexpr unsigned kCmdDriveFirst = 62991;  // kCmdDriveFirst .. kCmdDriveLast: the drives in order
constexpr unsigned kCmdDriveLast = 62999;
constexpr unsigned kCmdExit = 57665;
constexpr unsigned kCmdStatusBar = 59393;

// The main window's status-bar panes: their update handlers run as commands' do; the string-table
// texts of the same ids are the panes' first widths.
constexpr unsigned kIndicatorCdState = 22760;
constexpr unsigned kIndicatorSelected = 22762;
constexpr unsigned kIndicatorTotal = 22764;
constexpr unsigned kIndicatorFree = 22765;

// The WMA settings page tells its host of a changed format.
constexpr unsigned kCmdWmaSettingsChanged = 1031;
// A file-name template combo tells its parent that the mask may have changed.
constexpr unsigned ID_MASK_CHANGED = 1034;

// The context menu of a hyperlink.
constexpr unsigned kCmdLinkCopy = 24611;
constexpr unsigned kCmdLinkOpen = 24612;

// The album manager's menus.
enum FreedbCommand : unsigned {
  ID_FREEDB_HELP = 40001,
  ID_FREEDB_HOT_KEYS = 40002,
  ID_FREEDB_ABOUT = 40003,
  ID_FREEDB_WEB_SITE = 40005,
  ID_FREEDB_NEW_VERSIONS = 40006,
  ID_FREEDB_SEARCH_BAR = 40010,
  ID_FREEDB_STATUS_BAR = 40011,
  ID_FREEDB_MAIN_BAR = 40012,
  ID_FREEDB_SETTINGS = 40013,
  ID_FREEDB_DATABASE_INFO = 40014,
  ID_FREEDB_SEARCH_TAB = 40015,
  ID_FREEDB_CDPLAYER_TAB = 40016,
  ID_FREEDB_LOCALDB_TAB = 40017,
  ID_FREEDB_SAVE_LOG = 40020,
  ID_FREEDB_CLEAR_LOG = 40021,
  ID_FREEDB_SHOW_CDPLAYER = 40022,
  ID_FREEDB_GET_TRACKLIST_CMD = 40030,
  ID_FREEDB_SELECT = 40031,
  ID_FREEDB_STOP = 40032,
  ID_FREEDB_SEARCH = 40033,
  ID_FREEDB_DELETE = 40040,
  ID_FREEDB_EXPAND_ALL = 40041,
  ID_FREEDB_COLLAPSE_ALL = 40042,
  ID_FREEDB_GET_TRACKLIST = 40043,
  ID_FREEDB_EXPAND = 40044,
  ID_FREEDB_COLLAPSE = 40045,
  ID_FREEDB_COPY_TO_CDPLAYER = 40046,
  ID_FREEDB_COPY_TO_LOCALDB = 40047,
  ID_FREEDB_EDIT_TITLE = 40050,
  ID_FREEDB_EDIT_ARTIST = 40051,
  ID_FREEDB_EDIT_EXTRA = 40052,
  ID_FREEDB_COLUMN_NUMBER = 40053,
  ID_FREEDB_COLUMN_TITLE = 40054,
  ID_FREEDB_COLUMN_LENGTH = 40055,
  ID_FREEDB_COLUMN_FRAMES = 40056,
  ID_FREEDB_COLUMN_EXTRA = 40057,
  ID_FREEDB_COLUMN_ARTIST = 40058,
  ID_FREEDB_ENTER = 40060,
  ID_FREEDB_SAVE = 40061,
  ID_FREEDB_DISCARD = 40062,
  ID_FREEDB_SUBMIT = 40063,
  ID_FREEDB_COPY_LINE = 40064,
  ID_FREEDB_EXPORT = 40065,
};

// The album tree in level-toggle mode: its owner's command to toggle the clicked level.
constexpr unsigned kCmdToggleLevel = 2043;

// The album manager's windows: Exit ends a window as Cancel does; Help opens its help topic.
constexpr unsigned ID_APP_EXIT = 57602;
constexpr unsigned ID_HELP = 57670;
