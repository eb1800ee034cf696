// The framework's common-control wrapper used here: CProgressCtrl.
#pragma once

#include <mfc/afxwin.h>

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  CProgressCtrl() = default;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void SetRange(short lower, short upper);  // 16 bits each, as the control's old message
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper);
  int SetPos(int pos);  // returns the previous position
  int GetPos();
  int OffsetPos(int delta);
  int SetStep(int step);
  int StepIt();
};
