// OdMenu: the menu of every menu bar, popup and context menu. Beside the Qt menu it keeps one
// record per item with the caption that is drawn and the index of the item's image in the shared
// menu image list; whole menu trees are built from the menu resources, toolbar images are
// attached by command id, and every item is measured and painted by the menus' own style.
//
// A menu loaded from a resource is a menu bar: its top-level items are plain popups that a
// QMenuBar shows (AttachToMenuBar); everything below is owner-drawn.
#pragma once

#include <QMenu>
#include <QString>

#include <vector>

class QMenuBar;
class QPainter;
class QStyleOptionMenuItem;

// Item flags, with the values the menu resources and callers know.
enum OdMenuFlags : unsigned {
  MF_STRING = 0x0000,
  MF_BYCOMMAND = 0x0000,
  MF_GRAYED = 0x0001,
  MF_DISABLED = 0x0002,
  MF_CHECKED = 0x0008,
  MF_POPUP = 0x0010,
  MF_OWNERDRAW = 0x0100,
  MF_BYPOSITION = 0x0400,
  MF_SEPARATOR = 0x0800,
  MF_RADIO = 0x0200,  // a checked item drawn with a bullet (the radio check-mark bitmap)
};

// Answer flag of HandleMenuChar.
constexpr unsigned MNC_EXECUTE = 2;

class OdMenu;

struct OdMenuItem {
  QString text;          // the caption; a tab separates the label from the accelerator text
  int image = -1;        // index into the shared menu image list; -1 = none
  int ownImage = -1;     // own image offset (see OdMenu::InsertMenu)
  unsigned flags = 0;    // the item's flags as last given
  unsigned command = 0;  // command id; 0 for a separator and for a popup
  OdMenu* popup = nullptr;
  bool claimed = false;  // mark of SynchronizeMenu

  bool HasImage() const { return ownImage < 0 && image >= 0; }
};

class OdMenu : public QMenu {
public:
  explicit OdMenu(QWidget* parent = nullptr);
  ~OdMenu() override;

  // ---- for the owner window ----
  static bool IsMenu(const QMenu* menu);
  static void UpdateMenu(OdMenu* menu);
  // The mnemonic look-up of a key: MAKELRESULT(position, MNC_EXECUTE), or 0.
  static long HandleMenuChar(unsigned character, unsigned flags, OdMenu* menu);

  // ---- building ----
  virtual bool LoadMenu(unsigned resourceId);
  virtual bool LoadMenu(const char* resourceName);
  bool LoadToolbar(unsigned toolbarId);
  bool AppendMenu(unsigned flags, unsigned command, const char* text, int toolbarId = -1);
  bool AppendMenu(unsigned flags, OdMenu* popup, const char* text);
  bool InsertMenu(unsigned position, unsigned flags, unsigned command, const char* text,
                  int image = -1);
  bool InsertMenu(unsigned position, unsigned flags, OdMenu* popup, const char* text);
  bool SetItemImage(const char* text, unsigned command, const std::vector<QImage>& images,
                    int imageIndex);
  // Adds the images of a tool bar's image strip to the list; false when there is no such bar.
  bool LoadImageIntoList(std::vector<QImage>& list, unsigned toolbarId);
  static bool FindToolbarImage(unsigned command, unsigned toolbarId, int& image);

  // ---- editing and queries ----
  bool RemoveMenu(unsigned position, unsigned flags);
  bool DeleteMenu(unsigned position, unsigned flags);
  bool SetMenuText(unsigned position, const char* text, unsigned flags);
  bool GetMenuText(unsigned position, QString& text, unsigned flags) const;
  void SynchronizeMenu();
  virtual void DestroyMenu();
  OdMenu* FindCommand(unsigned command, int& position);
  OdMenu* FindNextCommand(unsigned command, int& position, const std::vector<OdMenu*>& menus,
                          const std::vector<int>& positions);
  OdMenu* GetSubMenu(int position) const;
  int GetMenuItemCount() const { return static_cast<int>(actions().size()); }
  unsigned GetMenuItemID(int position) const;
  // Enables (MF_ENABLED 0) or greys (MF_GRAYED) an item, and checks (MF_CHECKED) or unchecks one.
  bool EnableMenuItem(unsigned position, unsigned flags);
  bool CheckMenuItem(unsigned position, unsigned flags);
  // Shows the popup at a global point and answers the chosen command (0 = none).
  unsigned TrackPopupMenu(const QPoint& globalPos);
  // The top-level popups of a menu loaded from a resource become the bar's menus.
  void AttachToMenuBar(QMenuBar* bar);

  const std::vector<OdMenuItem*>& Items() const { return m_items; }
  const std::vector<OdMenu*>& SubMenus() const { return m_subMenus; }
  bool IsBuiltFromResource() const { return m_builtFromResource; }
  QColor GetImageMaskColour() const { return m_imageMaskColour; }
  // The record of an action of this menu, or nullptr.
  static OdMenuItem* RecordOf(const QAction* action);
  static unsigned CommandOf(const QAction* action);
  // The command a triggered action stands for (the owner's command table acts on it).
  static constexpr const char* kCommandProperty = "commandId";

  // ---- drawing (the menus' style calls these) ----
  static void DrawItemXp(QPainter& p, const QStyleOptionMenuItem& option, const OdMenuItem* item);
  static void DrawItemClassic(QPainter& p, const QStyleOptionMenuItem& option,
                              const OdMenuItem* item);
  static void DrawCheckBoxXp(QPainter& p, const QRect& box, bool radio, const QColor& highlight,
                             bool selected);
  static void DrawCheckBoxClassic(QPainter& p, const QRect& box, bool selected, bool radio);
  static void DrawBullet(QPainter& p, int x, int y, const QColor& colour);
  static void DrawCheckGlyph(QPainter& p, int x, int y, const QColor& colour, bool shortGlyph);
  static void DrawEmbossedImage(QPainter& p, int x, int y, int width, int height,
                                const QImage& image, int srcX, int srcY, const QColor& background);
  static void DrawGreyedImage(QPainter& p, int x, int y, int width, int height,
                              const QImage& image, const QColor& background);
  // Width and height of an item (separators 0 x 3).
  static QSize MeasureItem(const OdMenuItem* item, const QString& text, bool separator);

protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool InsertItem(int position, unsigned flags, unsigned command, OdMenu* popup,
                  const QString& text, int image, int toolbarId, bool append);
  QAction* MakeAction(OdMenuItem* record, unsigned flags, QAction* before);
  void ApplyState(QAction* action, unsigned flags) const;
  bool RemoveItem(unsigned position, unsigned flags, bool deleting);
  void AlignAccelerators();
  int TopLevelOffset() const;
  void RefreshTopLevelPopups();
  OdMenuItem* RecordAt(unsigned position, unsigned flags, OdMenu** owner);
  // The item of a record of this menu.
  QAction* ActionOf(const OdMenuItem* record) const;
  static void Unregister(QMenu* popup);
  // The one style every OdMenu uses; lives to the end of the program.
  static QStyle* ItemStyle();

  std::vector<OdMenuItem*> m_items;
  std::vector<OdMenu*> m_subMenus;
  QColor m_imageMaskColour{236, 233, 216};
  bool m_builtFromResource = false;
};
