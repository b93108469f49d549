#pragma once
// The words of the HTTP server: method and header names, the status kinds with their numbers and
// reason phrases, and the version texts, as one table of (text, length) views.
#include <cstdint>

#include "NWMP/NWStrPtrLen.h"

namespace HTTP {

// Status kinds: the index of a status into the number and phrase arrays.
enum StatusKind : uint32_t {
    kStatusContinue = 0,
    kStatusOK = 2,
    kStatusNonAuthoritative = 5,
    kStatusPartialContent = 8,
    kStatusBadRequest = 16,
    kStatusNotFound = 20,
    kStatusUriTooLarge = 30,
    kStatusRangeNotSatisfiable = 32,
    kStatusInternalError = 34,
    // After the table's classic kinds: the answer to a head larger than one receive block.
    kStatusHeaderTooLarge = 40,
    kStatusKindCount = 41,
};

constexpr uint32_t kMethodCount = 8;
constexpr uint32_t kHeaderNameCount = 49;
// Methods, header names, the separator, the phrases, the status texts and two versions.
constexpr uint32_t kVocabularySize = kMethodCount + kHeaderNameCount + 1 + 2 * kStatusKindCount + 2;

const NW::NWStrPtrLen* Vocabulary();
// The status number and phrase of a kind; kinds out of range give those of 500.
uint32_t StatusNumber(uint32_t kind);
const char* StatusPhrase(uint32_t kind);

} // namespace HTTP
