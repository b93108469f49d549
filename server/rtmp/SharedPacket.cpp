#include "SharedPacket.h"

namespace RTMP {

SharedPacket::~SharedPacket()
{
    for (std::atomic<ChunkedPayload*>& form : m_forms) delete form.load(std::memory_order_relaxed);
}

const ChunkedPayload* SharedPacket::Chunks(uint32_t chunkSize, uint32_t channel) const
{
    ChunkedPayload* made = nullptr;
    for (std::atomic<ChunkedPayload*>& slot : m_forms) {
        ChunkedPayload* form = slot.load(std::memory_order_acquire);
        if (form == nullptr) {
            // Connections on other workers may race for the slot: one form wins, the others
            // take it (or the next slot) and drop their own.
            if (made == nullptr) made = new ChunkedPayload(packet.m_payload, chunkSize, channel);
            if (slot.compare_exchange_strong(form, made, std::memory_order_acq_rel, std::memory_order_acquire))
                return made;
        }
        if (form->Fits(chunkSize, channel)) {
            delete made;
            return form;
        }
    }
    delete made;
    return nullptr;
}

} // namespace RTMP
