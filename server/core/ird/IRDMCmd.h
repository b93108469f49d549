#pragma once
// The IRD command message (type 11): a sequence of values, by convention the name (text), the
// transaction id (double), the command object (object or null) and an optional argument object.
// The payload is the values back to back, without a count or an end mark.
#include <cstdint>
#include <string>
#include <vector>

#include "NWMP/NWFixedAlloc.h"

#include "IRDMsg.h"

namespace IRD {

class IRDFObject;
class IRDFVar;

class IRDMCmd : public IRDMsg, public NW::NWPooled<IRDMCmd, 64> {
public:
    static constexpr uint8_t kType = 11;
    enum Item : uint32_t { kName = 0, kTransactionId = 1, kCommandObject = 2, kArgObject = 3 };

    // With defaults: an empty name, id 0 and a null command object; else no items.
    explicit IRDMCmd(bool withDefaults = true);
    ~IRDMCmd() override;
    IRDMCmd(const IRDMCmd&) = delete;
    IRDMCmd& operator=(const IRDMCmd&) = delete;

    void SetName(const std::string& name);
    // Empty when there is no text item 0.
    std::string GetName() const;
    // Stored as a double of the number taken unsigned.
    void SetTransactionId(uint32_t id);
    // 0 without an item 1 that is a number; else its value truncated.
    uint32_t GetTransactionId() const;
    void AddCommandString(const std::string& name, const std::string& text);
    void AddArgString(const std::string& name, const std::string& text);
    void AddArgBytes(const std::string& name, const void* bytes, uint32_t length);
    void AddArgNumber(const std::string& name, double number);
    // Null unless the item is an object holding a value under that name.
    IRDFVar* GetCommandMember(const std::string& name) const;
    IRDFVar* GetArgMember(const std::string& name) const;
    // The text of a member, or empty.
    std::string GetCommandText(const std::string& name) const;
    std::string GetArgText(const std::string& name) const;

    IRDMCmd* Clone() const;
    // Reads values until the payload ends; an unknown marker leaves an empty slot and the reading
    // goes on behind it. false when a value runs past the payload or nests too deep.
    bool Decode(IRDPacket& packet) override;
    bool Encode(IRDPacket& packet) override;

    const std::vector<IRDFVar*>& Items() const { return m_items; }

private:
    // The item at the index, made an object if it is none (the slots before it are filled).
    IRDFObject& ObjectAt(uint32_t index);
    IRDFVar*& Slot(uint32_t index);
    IRDFVar* MemberOf(uint32_t index, const std::string& name) const;
    void Clear();

    std::vector<IRDFVar*> m_items;
};

} // namespace IRD
