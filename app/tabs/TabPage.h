// The base of the pages the main view shows in its tab control (the file-name, ID3 tag and
// encoder pages, the Track List and input folder panels): tooltips from the language file, a
// fixed set of page operations for the tab control, and a help pane with the page's help topic
// once the page is large enough to hold it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

#include "core/Str.h"

class CWebBrowser2;
class IFrameServices;

// The interface text of the id (language file first) for a widget.
QString LngText(unsigned id);

class CTABPage : public QWidget {
  Q_OBJECT
public:
  // The pane needs this much room beside the page's controls (client size 484 x 118).
  static constexpr int kPaneLeft = 375;
  static constexpr int kPaneTop = 9;
  static constexpr int kPaneMinimum = 100;

  // frame: none for a page shown on its own.
  explicit CTABPage(unsigned templateId, QWidget* parent = nullptr, IFrameServices* frame = nullptr);
  ~CTABPage() override;

  unsigned GetTemplateId() const { return m_templateId; }
  const char* GetHelpTopic() const { return m_helpTopic; }

  // Fills the page's controls from the settings.
  virtual void LoadFromSettings() = 0;
  virtual void OnLeavePage() {}
  // activate = false switches the tooltips off and answers true; activate = true creates them
  // on first use (AddToolTips) and switches them on.
  virtual bool InitToolTips(bool activate);
  virtual bool OnActivatePage();
  virtual bool OnDeactivatePage();

  // Once, after the derived page has built its controls: tooltips, help address, help pane.
  void InitPage();
  // The tooltip of the child control with that id; nothing when there is no such child. The
  // text comes from the language file's "ToolTips", else the built-in text of the id.
  void AddToolTip(unsigned controlId, unsigned textId);
  bool ToolTipsActive() const { return m_tooltipsActive; }

  void RedrawHelpPane();
  void CreateHelpPane();
  void ToggleHelpPane();
  bool IsHelpPaneShown() const { return m_paneShown; }
  CWebBrowser2* GetHelpPane() const { return m_helpPane; }
  const CStr& GetHelpUrl() const { return m_helpUrl; }

  // Control ids keep the dialog templates' numbers, so that language files and tooltips can
  // address the controls.
  static void SetControlId(QWidget* control, unsigned id);
  static unsigned GetControlId(const QWidget* control);
  QWidget* GetDlgItem(unsigned id) const;

  // The left edge of the help pane: beside the page's controls, at least kPaneLeft.
  int PaneLeft() const;

protected:
  // The widget a page lays its controls out on. The help pane then takes the room beside them,
  // however wide the desktop's fonts make them.
  QWidget* Body();
  // The page's AddToolTip calls.
  virtual void AddToolTips() {}
  void OnSize(int cx, int cy);
  void resizeEvent(QResizeEvent* event) override;
  // Whether a conversion run is active, as the application told the engine.
  static bool IsBusy();

  const char* m_helpTopic = nullptr;
  IFrameServices* const m_frame;

private:
  void SetToolTipsActive(bool active);
  void DestroyHelpPane();

  unsigned m_templateId;
  QWidget* m_body = nullptr;
  class QHBoxLayout* m_outer = nullptr;
  CWebBrowser2* m_helpPane = nullptr;
  CStr m_helpUrl;
  bool m_paneShown = false;
  bool m_tooltipsCreated = false;
  bool m_tooltipsActive = false;
  std::vector<std::pair<QPointer<QWidget>, QString>> m_tooltips;
};
