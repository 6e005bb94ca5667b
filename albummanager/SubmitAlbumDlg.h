// The Submission window: the album in the album form for a last correction, then submitted to
// freedb's web site over HTTP on a worker thread. Opened modally with the caller's album;
// IDOK means submitted.
#pragma once

#include "albummanager/FreedbJobDlg.h"
#include "freedb/AlbumInfo.h"
#include "resources/ControlIds.h"

class CAlbumInfoForm;
class CButtonST;

class CSubmitAlbumDlg : public CFreedbJobDlg {
public:
  // The album's valid edits are copied into it; not owned.
  explicit CSubmitAlbumDlg(CAlbumInfo* album, QWidget* parent = nullptr);
  ~CSubmitAlbumDlg() override;

  int RunModal();
  void OnInitDialog();
  void OnSubmit();
  bool OnCommand(unsigned id) override;

  CAlbumInfoForm* GetForm() const { return m_form; }
  CButtonST* GetSubmitButton() const { return m_submit; }
  CButtonST* GetOkButton() const { return m_ok; }
  CButtonST* GetCancelButton() const { return m_cancel; }

protected:
  void OnJobFinished(int result) override;
  void done(int result) override;
  bool event(QEvent* event) override;

private:
  void OnAlbumModified(bool valid);

  CAlbumInfo* m_album;
  bool m_initialised = false;
  // Valid edits made while the submission runs wait for its end.
  bool m_heldBack = false;
  CAlbumInfoForm* m_form;
  CButtonST* m_ok;
  CButtonST* m_cancel;
  CButtonST* m_submit;
};
