// Window helpers of the core layer that act on widgets: window opacity and fading, the tab-page
// background of pages, tidying menu separators, and the desktop's "open" for the engine.
#pragma once

#include <functional>

class QMenu;
class QWidget;

// Sets the window's opacity, alpha 0-255; 255 makes it an ordinary opaque window again.
void SetWindowAlpha(QWidget* window, int alpha);
// SetWindowAlpha with 254: translucent-capable, practically opaque.
void MakeWindowLayered(QWidget* window);
// Gives the keyboard focus to the parent, then fades the window from alpha 175 down to 5 while
// the event loop runs (a fifth of a second), hides it, makes it opaque again for its next showing
// and calls done. A window that is not shown is hidden at once.
void FadeOutWindow(QWidget* window, std::function<void()> done = {});
// A page inside a tab widget shows the tab pane's themed background instead of filling its own.
void ApplyDialogThemeTexture(QWidget* window);

// Removes doubled separators from a menu and its sub-menus: every run of adjacent separators
// keeps one. The first item is never removed. Always returns false.
bool RemoveDoubledMenuSeparators(QMenu* menu);

// Control ids keep the dialog templates' numbers, so that language files, tooltips and tests can
// address the controls of a page.
void SetControlId(QWidget* control, unsigned id);
unsigned GetControlId(const QWidget* control);
// The first descendant of parent with that id, or null.
QWidget* FindControl(const QWidget* parent, unsigned id);

// Installs the desktop's "open" (QDesktopServices) as the engine's URL opener (SetUrlOpener).
void InstallDesktopUrlOpener();
