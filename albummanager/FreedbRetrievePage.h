// The "Retrieving Order" settings page: the order of the three album sources of a lookup and
// which of them are used, where retrieved and selected albums are stored, and the folder and
// layout of the local album database (all in settings section "FreeDB").
#pragma once

#include <QListWidget>
#include <array>
#include <cstdint>
#include <string>

#include "controls/DlgSettingsPage.h"

class CButtonST;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The order list: its check boxes only show the page's order value; a click on one, or Space,
// asks the page to toggle the source (command kIdcRetrieveToggle), so nothing toggles twice.
class CRetrieveOrderList : public QListWidget {
public:
  explicit CRetrieveOrderList(QWidget* parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  bool OnCheckBox(const QPoint& point) const;
};

class CFreedbRetrievePage : public CDlgSettingsPage {
public:
  using Order = std::array<uint32_t, 3>;
  static constexpr Order kFactoryOrder = {0xFFFF0000u, 0xFFFF0001u, 0xFFFF0002u};

  explicit CFreedbRetrievePage(QWidget* parent = nullptr);
  ~CFreedbRetrievePage() override;

  bool CreatePage(QWidget* parent) override;
  void Save() override;
  void SetDefaults() override;
  bool OnCommand(unsigned id) override;

  const Order& GetOrder() const { return m_order; }
  // The working folder when the page was made, followed by "database".
  const std::string& GetDefaultLocalDbPath() const { return m_defaultLocalDbPath; }
  CRetrieveOrderList* GetOrderList() const { return m_list; }

protected:
  void OnInitDialog() override;

private:
  void RebuildOrderList();
  void OnOrderSelChanged();
  void OnToggle();
  void Move(int from, int to);
  void OnBrowse();

  Order m_order = kFactoryOrder;
  std::string m_defaultLocalDbPath;
  CRetrieveOrderList* m_list = nullptr;
  CButtonST* m_up = nullptr;
  CButtonST* m_down = nullptr;
  CButtonST* m_toggle = nullptr;
  CButtonST* m_browse = nullptr;
  QCheckBox* m_retrievedCdPlayer = nullptr;
  QCheckBox* m_retrievedLocalDb = nullptr;
  QCheckBox* m_selectedCdPlayer = nullptr;
  QCheckBox* m_selectedLocalDb = nullptr;
  QLineEdit* m_path = nullptr;
  QComboBox* m_type = nullptr;
  bool m_rebuilding = false;
};
