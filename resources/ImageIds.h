// The icon and bitmap ids of the program's pictures, by the window that shows them. Each loader
// draws the picture of an id from the desktop icon theme; an id it does not know gives none.
#pragma once

// The main window: the program icon, the CD states of the status bar and the tray's progress.
enum AppIconId : unsigned {
  IconProgram = 295,
  IconAudioCd = 291,
  IconNoCd = 292,
  IconCdNotAudio = 293,
  IconTrayProgressFirst = 324,
  IconTrayProgressLast = 338,
};

// The buttons of the dialogs: OK, Cancel, Help and the case menu.
enum ButtonIconId : unsigned {
  IconCancelActive = 24600,
  IconCancelInactive = 24601,
  IconHelpInactive = 24602,
  IconHelpActive = 24603,
  IconOkActive = 24604,
  IconOkInactive = 24605,
  IconCaseMenuActive = 24627,
  IconCaseMenuInactive = 24628,
};

// The file-name templates: the mask combo's edit button and the mask editor's buttons.
enum TemplateIconId : unsigned {
  IconMaskEditHover = 24704,
  IconMaskEdit = 24705,
  IconTemplateDeleteHover = 24707,
  IconTemplateMoveDown = 24708,
  IconTemplateMoveDownHover = 24709,
  IconTemplateMoveUp = 24710,
  IconTemplateMoveUpHover = 24711,
  IconTemplateDelete = 24712,
  IconTemplateSaveHover = 24713,
  IconTemplateAdd = 24714,
  IconTemplateAddHover = 24715,
  IconTemplateSave = 24716,
  IconTemplateSaveMenuHover = 24718,
  IconTemplateSaveMenu = 24719,
  IconTemplateCloneHover = 24720,
  IconTemplateClone = 24721,
};

// The settings pages' small buttons: order, visibility and the folder browser.
enum SettingsIconId : unsigned {
  IconDown = 1030,
  IconDownHover = 1031,
  IconUp = 1032,
  IconUpHover = 1033,
  IconVisible = 1034,  // also a switch that is off
  IconHidden = 1035,   // also a switch that is on
  IconBrowseHover = 1100,
  IconBrowse = 1101,
};

// The album manager's windows.
enum AlbumManagerImageId : unsigned {
  IconShowOptions = 137,
  IconShowOptionsHover = 138,
  IconSearchInactive = 139,
  IconSearchActive = 140,
  IconHideOptions = 142,
  IconHideOptionsHover = 143,
  BitmapDatabaseInfoTabs = 1047,
  IconRefreshActive = 1048,
  IconRefreshInactive = 1049,
  BitmapAlbumsTabs = 1051,
  BitmapBarPattern = 1060,
  BitmapSelectHot = 1061,
  BitmapSelectDisabled = 1062,
  BitmapSelect = 1063,
  BitmapStopHot = 1064,
  BitmapStopDisabled = 1065,
  BitmapStop = 1066,
  BitmapExitHot = 1067,
  BitmapExit = 1069,
  BitmapSaveHot = 1073,
  BitmapSaveDisabled = 1074,
  BitmapSave = 1075,
  IconSaveActive = 1077,
  IconDiscardInactive = 1078,
  IconDiscardActive = 1079,
  IconSaveInactive = 1080,
  BitmapSettings = 1082,
  BitmapSettingsHot = 1083,
  BitmapHelp = 1085,
  BitmapHelpHot = 1088,
  BitmapBinoculars = 1089,
  BitmapSearchOptionsPattern = 1091,
  BitmapDiscIdMark = 1104,
  // The images of a tab strip by index k: the strip's id times ten, plus k.
  IconDatabaseInfoTabFirst = BitmapDatabaseInfoTabs * 10,
  IconAlbumsTabFirst = BitmapAlbumsTabs * 10,
};
