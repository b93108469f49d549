// Parses outside bytes as an XML configuration file and walks and prints the tree.
#include "NWMP/NWPrefsDoc.h"
#include "NWMP/NWXmlDocument.h"
#include "NWMP/NWXmlElement.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void Walk(NW::NWXmlNode* node, int depth)
{
    // Bounds the recursion on deeply nested input: the document is depth 0, and a node at depth
    // 201 is not descended into.
    if (depth > 200)
        return;
    for (NW::NWXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (NW::NWXmlElement* e = child->ToElement()) {
            for (NW::NWXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
                (void)a->Value();
            (void)e->GetText();
        }
        Walk(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy adds a terminating zero that data need not have; NWPrefsDoc below gets the pointer
    // without a length.
    std::string text(reinterpret_cast<const char*>(data), size);
    NW::StackMemPool pool;
    {
        NW::NWXmlDocument doc(pool);
        doc.ParseText(text.c_str(), static_cast<int>(text.size()));
        // Runs whatever ParseText returned, so the tree left by a failed parse is walked and
        // printed too.
        Walk(&doc, 0);
        if (FILE* sink = std::fopen("/dev/null", "w")) {
            doc.Print(sink);
            std::fclose(sink);
        }
    }
    NW::NWPrefsDoc prefs(text.c_str());
    NW::NWXmlElement* root = prefs.GetDocument().FirstChildElement("ConfigurationRoot");
    NW::NWXmlElement* server = root != nullptr ? root->FirstChildElement("ServerRoot") : nullptr;
    // server is null when either element is absent, and FindItem is still called with it.
    if (NW::NWXmlElement* item = prefs.FindItem(server, "RtmpServicePort")) {
        // The extra round asks for one index past the last: with two values, i runs 0, 1, 2.
        for (int i = 0; i < prefs.GetValueCount(item) + 1; ++i)
            (void)prefs.GetItemValue(item, i, nullptr, nullptr);
    }
    return 0;
}
