/*
 * Runs the accepting side of the handshake as a resumable state machine. m_recvStep names the
 * block awaited, and each completed receive re-enters OnHandshakeReceived until C2 verifies and
 * the data phase starts.
 */
#include "IRDConn.h"

#include "NWMP/NWTime.h"

#include "IRDMCtrl.h"

using namespace NW;

namespace IRD {

void IRDConn::OnStarted()
{
    StartRateLimiter();
    m_recvStep = kRecvC0;
    OnHandshakeReceived();
}

void IRDConn::OnIdleLimit()
{
    IRDMCtrlUserCtrl ping(IRDMCtrlUserCtrl::kPing, static_cast<uint32_t>(nw_time()));
    SendMessage(ping);
}

void IRDConn::OnHandshakeReceived()
{
    switch (m_recvStep) {
    case kRecvC0:
        // When TakeBlock fails it has already asked for the missing bytes, so the step stays
        // unchanged and the next completion tries it again.
        if (!TakeBlock(1))
            return;
        if (m_handshake.ParseC0(m_handshakeBuffer) != Handshake::kOk) {
            RequestClose();
            return;
        }
        m_recvStep = kRecvC1;
        [[fallthrough]];
    case kRecvC1:
        if (!TakeBlock(Handshake::kBlockSize))
            return;
        if (m_handshake.MakeS0S1S2(m_handshakeBuffer) != Handshake::kOk)
            RequestClose();
        else
            SendHandshake();
        return;
    case kRecvC2:
        if (!TakeBlock(Handshake::kBlockSize))
            return;
        if (m_handshake.VerifyC2(m_handshakeBuffer) != Handshake::kOk) {
            RequestClose();
            return;
        }
        StartDataPhase();
        return;
    default: return;
    }
}

void IRDConn::OnHandshakeSent()
{
    // The step is tried at once because C2 may already be buffered behind C1.
    m_recvStep = kRecvC2;
    OnHandshakeReceived();
}

} // namespace IRD
