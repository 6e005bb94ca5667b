// The log of a freedb window: one line per item with the image of its level, and a context
// menu to copy a line, clear the log or save it as a text file.
#pragma once

#include <string>

#include "albummanager/ImageComboBox.h"
#include "controls/Commands.h"

class CLogView : public CImageComboBox, public ICommandTarget {
public:
  // The line as the source wrote it; the shown text has its tabs as blanks.
  static constexpr int kRawTextRole = Qt::UserRole + 1;

  explicit CLogView(QWidget* parent = nullptr);
  ~CLogView() override;

  // Appends a line with its level (0 plain, 1 information, 2 error, 3 debug). The log follows
  // the newest line unless the user is looking at it (list open or focus on the log).
  void AddLine(const std::string& text, int level);

  void OnCopyLine();
  // Asks for a file, then writes the log there.
  void OnSaveLog();
  void OnClearLog();
  // Every line in order, each followed by CR LF; "Can't create file!" when the file cannot be
  // made. Nothing is written for an empty log. True when the file was written.
  bool SaveLog(const std::string& path);

  // ID_FREEDB_COPY_LINE, ID_FREEDB_SAVE_LOG and ID_FREEDB_CLEAR_LOG.
  bool OnCommand(unsigned id) override;
  // The context menu at a screen position.
  void ShowContextMenu(const QPoint& globalPos);

  // Tests pick the file name in place of the user (empty: cancel).
  using FileChooser = std::string (*)();
  static FileChooser SetFileChooser(FileChooser chooser);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
