#pragma once
// The requests of one IRD connection that wait for a reply: transaction id to the command name and
// the handler that sent it. Ids count from 1, and from 1 again once the table is empty.
#include <cstdint>
#include <map>
#include <string>

namespace IRD {

class IRDResponder;

class TransactionTable {
public:
    static constexpr uint32_t kMaxNameLength = 259;

    struct Record {
        std::string name;
        IRDResponder* handler = nullptr;
    };

    // The new id under which the request is recorded (its name cut to kMaxNameLength).
    uint32_t Add(const std::string& name, IRDResponder* handler);
    // Removes and returns the record; false when the id is not held.
    bool Take(uint32_t id, Record& record);
    size_t Size() const { return m_records.size(); }

private:
    std::map<uint32_t, Record> m_records;
    uint32_t m_next = 1;
};

} // namespace IRD
