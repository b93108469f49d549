/*
 * Derives Huffman trees from the probabilities of the binary token and run trees. Each leaf weight
 * is the product of the branch probabilities on its path, and the tree builder then merges the two
 * lightest entries repeatedly. Equal weights and rounding affect the resulting codes, so the
 * encoder and decoder have to follow exactly the same steps.
 */
#include "codecs/vp6/HuffmanTree.h"

#include <vector>

namespace vp6 {
namespace {

// Multiplies two probabilities on a scale of 256 and rounds down, so 128 and 64 give 32.
// Regrouping the products can change the rounding and with it the tree.
std::uint32_t Step(std::uint32_t a, std::uint32_t b) { return (a * b) >> 8; }

struct ListEntry {
  std::uint32_t weight;
  std::uint16_t code;
};

// Before the first entry whose weight is not smaller: among equal weights the newest comes first.
void InsertSorted(std::vector<ListEntry>& list, ListEntry entry) {
  auto it = list.begin();
  while (it != list.end() && it->weight < entry.weight) ++it;
  list.insert(it, entry);
}

}  // namespace

void TokenLeafProbabilities(const std::uint8_t* p, std::uint32_t* weights) {
  std::uint32_t q[11];
  // The other branch of each node is the complement to 255, not to 256.
  for (int i = 0; i < 11; ++i) q[i] = 255u - p[i];
  weights[11] = Step(p[0], p[1]);
  weights[0] = Step(p[0], q[1]);
  weights[1] = Step(q[0], p[2]);
  const std::uint32_t a = Step(q[0], q[2]);
  const std::uint32_t b = Step(a, p[3]);
  weights[2] = Step(b, p[4]);
  const std::uint32_t b4 = Step(b, q[4]);
  weights[3] = Step(b4, p[5]);
  weights[4] = Step(b4, q[5]);
  const std::uint32_t a3 = Step(a, q[3]);
  const std::uint32_t c = Step(a3, p[6]);
  weights[5] = Step(c, p[7]);
  weights[6] = Step(c, q[7]);
  const std::uint32_t a6 = Step(a3, q[6]);
  const std::uint32_t d = Step(a6, p[8]);
  weights[7] = Step(d, p[9]);
  weights[8] = Step(d, q[9]);
  const std::uint32_t a8 = Step(a6, q[8]);
  weights[9] = Step(a8, p[10]);
  weights[10] = Step(a8, q[10]);
}

void RunLeafProbabilities(const std::uint8_t* r, std::uint32_t* weights) {
  std::uint32_t q[8];
  for (int i = 0; i < 8; ++i) q[i] = 255u - r[i];
  const std::uint32_t runs12 = Step(r[0], r[1]);
  weights[0] = Step(runs12, r[2]);
  weights[1] = Step(runs12, q[2]);
  const std::uint32_t runs34 = Step(r[0], q[1]);
  weights[2] = Step(runs34, r[3]);
  weights[3] = Step(runs34, q[3]);
  const std::uint32_t runs56 = Step(Step(q[0], r[4]), r[5]);
  weights[4] = Step(runs56, r[6]);
  weights[5] = Step(runs56, q[6]);
  const std::uint32_t runs78 = Step(Step(q[0], r[4]), q[5]);
  weights[6] = Step(runs78, r[7]);
  weights[7] = Step(runs78, q[7]);
  weights[8] = Step(q[0], q[4]);
}

void BuildHuffmanTree(HuffmanNode* nodes, const std::uint32_t* weights, int leafCount) {
  std::vector<ListEntry> list;
  list.reserve(leafCount);
  // Leaf i enters the list under the odd code 2i + 1.
  for (int i = 0; i < leafCount; ++i)
    InsertSorted(list, {weights[i] ? weights[i] : 1u, static_cast<std::uint16_t>(2 * i + 1)});
  // Nodes are filled from the highest index down, so the last merge lands in node 0, the root.
  // Nine leaves use k = 7 down to 0.
  for (int k = leafCount - 2; list.size() > 1; --k) {
    const ListEntry lightest = list[0];
    const ListEntry next = list[1];
    list.erase(list.begin(), list.begin() + 2);
    nodes[k].child[0] = lightest.code;
    nodes[k].child[1] = next.code;
    InsertSorted(list, {lightest.weight + next.weight, static_cast<std::uint16_t>(2 * k)});
  }
}

// Walks the tree with the bits of v, highest first, until it meets a leaf or runs out of bits.
// Leaf 0 reached after two bits is stored as 1 | (2 << 12) = 8193. An even code in an entry means
// that six bits were not enough, and it names the node from which to continue.
void BuildHuffmanLookup(const HuffmanNode* tree, std::uint16_t* lookup) {
  for (int v = 0; v < (1 << kHuffmanLookupBits); ++v) {
    int code = 0;
    int used = 0;
    while (used < kHuffmanLookupBits && !(code & 1)) {
      const int bit = (v >> (kHuffmanLookupBits - 1 - used)) & 1;
      code = tree[code >> 1].child[bit];
      ++used;
    }
    lookup[v] = static_cast<std::uint16_t>(code | (used << 12));
  }
}

}  // namespace vp6
