#pragma once
// The process's table of issued tokens, in the order they were stored and by token, until their
// lifetime has run out.
#include <cstdint>

#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWStrHashMap.h"

#include "TokenRecord.h"

namespace NW {
class NWBuffer;
}

class TokenTable {
public:
    // The process's table.
    static TokenTable& Get();
    TokenTable() = default;
    TokenTable(const TokenTable&) = delete;
    TokenTable& operator=(const TokenTable&) = delete;

    // Draws a token not in the table into the request, stores a copy stamped with the current
    // time; 0, or 1 when no record could be had (the table is unchanged).
    int CreateToken(TokenRecord& request);
    // Removes the records whose creation time plus duration is not later than now (the sum
    // does not wrap); the number removed.
    uint32_t ExpireTokens();
    uint32_t ExpireTokens(uint32_t now);
    // The wire records in table order, each with the lifetime it has left at now (a duration of
    // 4294967295 stays unlimited), so that a client that receives the table again gives no
    // token new life; the number written (nothing for an empty table).
    uint32_t WriteAll(NW::NWBuffer& buffer, uint32_t now);
    // A copy of the record of the token; false when it is not in the table.
    bool Find(const char* token, TokenRecord& copy);
    uint32_t GetCount();

    ~TokenTable();

private:
    NW::NWMutex m_lock;
    NW::NWStrHashMap<TokenRecord*> m_map;
    NW::TNodeList<TokenRecord> m_list;
};
