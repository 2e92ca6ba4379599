#include "standalone/parsers/InstanceNameRegistry.h"

#include "standalone/parsers/ExcludedNodesReader.h"

#include "base/common/Exception.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Velmix {
namespace {

std::vector<std::uintptr_t> ids(const ExcludedNodes& list) {
    std::vector<std::uintptr_t> result;
    for (const void* node : list.nodes) {
        result.push_back(reinterpret_cast<std::uintptr_t>(node));
    }
    return result;
}

ExcludedNodes readList(const char16_t* text, InstanceNameRegistry& registry) {
    const XmlReaderNode document(text);
    const XmlValidator validator(u"XML Scene", FilePath(u"s.scn"));
    return readExcludedNodes(validator, *document.getFirstChild(), registry);
}

TEST(InstanceNameRegistryTest, NamesGetIdentifiersInOrderOfFirstSight) {
    InstanceNameRegistry registry;
    const ExcludedNodes list = readList(u"<renderSelected><included>a</included><included>b</included>"
                                        u"<included>a</included></renderSelected>",
                                        registry);
    EXPECT_TRUE(list.included);
    EXPECT_EQ(ids(list), (std::vector<std::uintptr_t>{1, 2, 1}));
    EXPECT_EQ(registry.getId(u"b"), 2u);
    EXPECT_EQ(registry.getId(u"A"), 3u);
    const ExcludedNodes excluded = readList(u"<includeExclude><excluded>A</excluded></includeExclude>", registry);
    EXPECT_FALSE(excluded.included);
    EXPECT_EQ(ids(excluded), (std::vector<std::uintptr_t>{3}));
}

TEST(InstanceNameRegistryTest, ListsNeedOneKindOfEntry) {
    const char* const prefix = "ERROR in XML Scene file: Must have either 'included' or 'excluded' nodes - but not both "
                               "at the same time or neither.\nFile name: s.scn\nLine: 1\nXML tree path:\n<list>";
    const char16_t* const lists[] = {u"<list/>", u"<list><included>a</included><excluded>b</excluded></list>"};
    for (const char16_t* text : lists) {
        InstanceNameRegistry registry;
        try {
            readList(text, registry);
            ADD_FAILURE() << String(text).toUtf8();
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage().toUtf8(), prefix);
        }
    }
    InstanceNameRegistry registry;
    EXPECT_THROW(readList(u"<list mode='x'><included>a</included></list>", registry), Exception);
    EXPECT_THROW(readList(u"<list><included><name>a</name></included></list>", registry), Exception);
    EXPECT_THROW(readList(u"<list><selected>a</selected></list>", registry), Exception);
}

TEST(InstanceNameRegistryTest, ThreadsMeetingNewNamesShareTheirIdentifiers) {
    InstanceNameRegistry registry;
    constexpr int NAMES = 200;
    std::vector<std::vector<std::uintptr_t>> seen(4, std::vector<std::uintptr_t>(NAMES));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&registry, &seen, t] {
            for (int i = 0; i < NAMES; ++i) {
                const int n = t % 2 == 0 ? i : NAMES - 1 - i;
                seen[t][n] = registry.getId(toString(n));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<bool> given(NAMES + 1, false);
    for (int n = 0; n < NAMES; ++n) {
        for (int t = 1; t < 4; ++t) {
            EXPECT_EQ(seen[t][n], seen[0][n]);
        }
        ASSERT_GE(seen[0][n], 1u);
        ASSERT_LE(seen[0][n], std::uintptr_t(NAMES));
        EXPECT_FALSE(given[seen[0][n]]) << "identifier given twice";
        given[seen[0][n]] = true;
    }
}

} // namespace
} // namespace Velmix
