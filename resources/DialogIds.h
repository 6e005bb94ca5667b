// The dialog template ids of the program's windows, dialogs and pages. A window carries its id as
// its object name (the id in decimal), so tests and the language files find it by the same number.
#pragma once

// The main window's panels and tabs.
constexpr unsigned kDlgTabs = 4;
constexpr unsigned kDlgTrackListPanel = 102;
constexpr unsigned kDlgFileFormatTab = 276;
constexpr unsigned kDlgId3TagTab = 3038;
constexpr unsigned kDlgMp3Tab = 3057;
constexpr unsigned kDlgOggTab = 3058;
constexpr unsigned kDlgFolderTreePanel = 3059;
constexpr unsigned kDlgWmaTab = 3060;

// The main window's dialogs and their pages.
constexpr unsigned kDlgSettings = 218;
constexpr unsigned kDlgAbout = 230;
constexpr unsigned kDlgSkipFiles = 275;
constexpr unsigned kDlgTrackInfo = 263;
constexpr unsigned kDlgSystemInfo = 280;
constexpr unsigned kDlgRipSegment = 3014;
constexpr unsigned kDlgOverwrite = 3052;
constexpr unsigned kDlgSettingsCdRom = 3054;
constexpr unsigned kDlgSettingsGeneral = 3055;
constexpr unsigned kDlgWmaSettings = 7001;
constexpr unsigned kDlgMaskEditor = 24623;
constexpr unsigned kDlgSymbolReplacement = 24624;
constexpr unsigned kDlgReplacementRule = 24625;
constexpr unsigned kDlgCaseOptions = 24626;
constexpr unsigned kDlgTemplateEditor = 24706;

// The tag-button panels of the file-name templates, by conversion mode: file names, playlists.
constexpr unsigned kDlgFileTagsCdToWav = 152;
constexpr unsigned kDlgFileTagsCdToMp3 = 151;
constexpr unsigned kDlgFileTagsWavToMp3 = 157;
constexpr unsigned kDlgFileTagsWavToOgg = 158;
constexpr unsigned kDlgFileTagsOggToWav = 159;
constexpr unsigned kDlgFileTagsCdToOgg = 150;
constexpr unsigned kDlgFileTagsCdToWma = 24707;
constexpr unsigned kDlgFileTagsWmaToWav = 24710;
constexpr unsigned kDlgFileTagsWavToWma = 24709;
constexpr unsigned kDlgFileTagsMp3ToWav = 24629;
constexpr unsigned kDlgPlaylistTagsCdToWav = 155;
constexpr unsigned kDlgPlaylistTagsCdToMp3 = 153;
constexpr unsigned kDlgPlaylistTagsWavToMp3 = 160;
constexpr unsigned kDlgPlaylistTagsWavToOgg = 162;
constexpr unsigned kDlgPlaylistTagsOggToWav = 163;
constexpr unsigned kDlgPlaylistTagsCdToOgg = 154;
constexpr unsigned kDlgPlaylistTagsCdToWma = 24708;
constexpr unsigned kDlgPlaylistTagsWmaToWav = 24712;
constexpr unsigned kDlgPlaylistTagsWavToWma = 24711;
constexpr unsigned kDlgPlaylistTagsMp3ToWav = 24630;

// The album manager's windows, dialogs and pages.
constexpr unsigned kDlgGetServers = 170;
constexpr unsigned kDlgFreedbEditor = 1003;
constexpr unsigned kDlgSubmitAlbum = 1017;
constexpr unsigned kDlgProxyPassword = 1020;
constexpr unsigned kDlgFreedbConnection = 1021;
constexpr unsigned kDlgFreedbSettings = 1022;
constexpr unsigned kDlgFreedbTreeView = 1026;
constexpr unsigned kDlgProxySettings = 1028;
constexpr unsigned kDlgFreedbRetrieve = 1041;
constexpr unsigned kDlgDatabaseInfo = 1044;
constexpr unsigned kDlgConfirm = 1056;
constexpr unsigned kDlgAlbumInfoForm = 1059;
constexpr unsigned kDlgSaveChanges = 1076;
constexpr unsigned kDlgExport = 1105;
