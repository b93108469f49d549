/*
 * Looks up texts built into the program in a constant table, by number and type together. The
 * views returned point at string literals, so they stay valid for the whole run and nobody frees
 * them.
 */
#include "vendarodlg/TextResources.h"

namespace {

struct TextResource {
  int number;
  std::string_view type;
  std::string_view text;
};

// 32774: the credits, one line per team role.
constexpr TextResource kResources[] = {
    {32774, "RT_RCDATA",
     "Quenmark Lumivex 3.1\r\n"
     "\r\n"
     "Product Management: Ilse Marwood, Tobias Quell\r\n"
     "Encoder Engine: Aino Varga, Ruben Castellanos, Mei Tanabe\r\n"
     "Video Codecs: Dariusz Holm, Priya Raman\r\n"
     "Audio: Lene Sandvik, Omar Haddad\r\n"
     "Publishing and RTMP: Felix Brandt, Nadia Okafor\r\n"
     "User Interface: Hana Kovac, Jonas Lind\r\n"
     "Quality Assurance: Tereza Novak, Samuel Idowu, Keiko Arai\r\n"
     "Documentation: Margit Feher\r\n"
     "Release Engineering: Paolo Rinaldi\r\n"
     "\r\n"
     "Thanks to everyone who tested the previews and told us what to mend.\r\n"},
};

}  // namespace

std::optional<std::string_view> FindTextResource(int number, std::string_view type) {
  // Both number and type must match exactly, case included; 32774 with another type finds nothing.
  // The first match wins.
  for (const TextResource& resource : kResources)
    if (resource.number == number && resource.type == type) return resource.text;
  return std::nullopt;
}
