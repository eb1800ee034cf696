// Command targets: message-map walks for commands and command updates.
#include <mfc/afxwin.h>

// Finds the member function for a command or an update request by searching message maps, starting
// with the one GetMessageMap returns and following the links to base classes. CCmdUI::DoUpdate
// passes itself through OnCmdMsg, so an update handler can set its state through Enable, SetCheck
// or SetText. If no update handler exists, a second search for a command handler can decide the
// enabled state.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  // The AfxSig_end entry stops the inner loop of OnCmdMsg, and the null base function in the map
  // stops the outer one.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// A non-null handlerInfo asks only whether a handler exists.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      if (e->nMessage != WM_COMMAND || e->nCode != static_cast<UINT>(code)) continue;
      // Both ends are inclusive: an entry for 100 to 103 matches 103 but not 104.
      if (id < e->nID || id > e->nLastID) continue;
      if (handlerInfo) return TRUE;
      if (e->nSig == AfxSig_vv) {
        (this->*(e->pfn))();
      } else if (e->nSig == AfxSig_vCmdUI) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
        auto handler = reinterpret_cast<void (CCmdTarget::*)(CCmdUI*)>(e->pfn);
#pragma GCC diagnostic pop
        (this->*handler)(static_cast<CCmdUI*>(extra));
      }
      return TRUE;
    }
  }
  return FALSE;
}

LPUNKNOWN CCmdTarget::GetInterface(REFIID) { return nullptr; }

void CCmdUI::Enable(BOOL on) {
  m_bEnabled = on;
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) { m_nCheck = check; }

void CCmdUI::SetText(LPCSTR text) { m_strText = text; }

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  // Cleared first, so the test below sees just the changes made during this update.
  m_bEnableChanged = FALSE;
  BOOL handled = target && target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  if (!handled && disableIfNoHandler && !m_bEnableChanged) {
    // The address of dummy serves as a non-null handlerInfo, so this search reports a command
    // handler without running it.
    int dummy = 0;
    Enable(target && target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &dummy));
  }
  return handled;
}
