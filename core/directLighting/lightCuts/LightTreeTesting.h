#pragma once
// Test helpers of the light tree and the hierarchical solver: a world that places test lights on
// instances and materials, and a check of everything a built tree promises (links, sums, boxes,
// preorder ids, heights, one leaf per light).

#include "core/directLighting/DirectSolverTesting.h"
#include "core/directLighting/lightCuts/LightTree.h"
#include "core/shading/TracingTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace Velmix::Testing {

/// A test light with a chosen box, optionally moving (another box at shutter open) and with an
/// emission centre.
class BoxLight : public TestLight {
public:
    BoxLight(int lightId, float lightPower, const BBox& box)
        : TestLight(lightId, lightPower, box.centre()), box(box) {}

    /// Moving: at shutter open one unit further along every axis than for the rest of the frame.
    BBox bounds(float time) const override {
        if (!moving) {
            return box;
        }
        const BBox moved(box.minimum + 1.f, box.maximum + 1.f);
        if (time == 0.f) {
            return moved;
        }
        BBox frame = box;
        if (time < 0.f) {
            frame.grow(moved);
        }
        return frame;
    }
    bool hasEmissionCenter() const override { return !centres.empty(); }
    BBox emissionCenterBounds(float) const override { return centres.empty() ? BBox() : centres.front(); }

    BBox box;
    bool moving = false;
    /// One box when the light has an emission centre.
    std::vector<BBox> centres;
};

/// A scene with a floor (for the scene box) and test lights placed on instances of it.
struct TreeWorld {
    TreeWorld() {
        floor = &world.group();
        TraceWorld::quad(*floor, -2.f, -2.f, 2.f, 2.f, 0.f);
        TraceWorld::instance(*floor, AffineTm::IDENTITY, traceMaterial());
        world.prepare();
    }

    SceneInstance& newInstance() { return TraceWorld::instance(*floor, AffineTm::IDENTITY, traceMaterial()); }

    SharedPtr<Abstract::Material> emitter(bool twoSided = false) {
        materials.push_back(traceMaterial());
        materials.back()->properties.emission.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
        materials.back()->properties.emission.twosided = twoSided;
        return materials.back();
    }

    /// A light with its coreIndex set to its place in the list.
    TestLight& light(float power, const Pos& where, SceneInstance* instance = nullptr,
                     const Abstract::Material* material = nullptr) {
        owned.push_back(std::make_unique<TestLight>(int(owned.size()), power, where));
        TestLight& l = *owned.back();
        l.instance = instance;
        l.material = const_cast<Abstract::Material*>(material);
        l.coreIndex = int(entries.size());
        entries.push_back(LightEntry{&l, nullptr});
        return l;
    }

    /// A light with a box of its own.
    BoxLight& boxLight(float power, const BBox& box, SceneInstance* instance = nullptr,
                       const Abstract::Material* material = nullptr) {
        auto light = std::make_unique<BoxLight>(int(owned.size()), power, box);
        BoxLight& l = *light;
        owned.push_back(std::move(light));
        l.instance = instance;
        l.material = const_cast<Abstract::Material*>(material);
        l.coreIndex = int(entries.size());
        entries.push_back(LightEntry{&l, nullptr});
        return l;
    }

    ArrayView<const LightEntry> view() const {
        return ArrayView<const LightEntry>(entries.data(), std::int64_t(entries.size()));
    }

    std::vector<TestLight*> lights() const {
        std::vector<TestLight*> result;
        for (const auto& l : owned) {
            result.push_back(l.get());
        }
        return result;
    }

    TraceWorld world;
    GeometryGroup* floor = nullptr;
    std::vector<SharedPtr<Abstract::Material>> materials;
    std::vector<std::unique_ptr<TestLight>> owned;
    std::vector<LightEntry> entries;
};

/// The nodes of a subtree in preorder, without recursion.
inline std::vector<const LightTreeNode*> preorder(const LightTreeNode* root) {
    std::vector<const LightTreeNode*> order;
    std::vector<const LightTreeNode*> pending;
    if (root) {
        pending.push_back(root);
    }
    while (!pending.empty()) {
        const LightTreeNode* node = pending.back();
        pending.pop_back();
        order.push_back(node);
        if (node->right) {
            pending.push_back(node->right);
        }
        if (node->left) {
            pending.push_back(node->left);
        }
    }
    return order;
}

/// The number of leaves below a node.
inline int leafCount(const LightTreeNode* node) {
    int n = 0;
    for (const LightTreeNode* m : preorder(node)) {
        n += m->isLeaf() ? 1 : 0;
    }
    return n;
}

inline bool boxHolds(const LightTreeNode& outer, const LightTreeNode& inner) {
    for (int i = 0; i < 3; ++i) {
        const float slack = 1e-4f * (std::fabs(outer.center[i]) + outer.halfExtent[i] + 1.f);
        if (inner.center[i] - inner.halfExtent[i] < outer.center[i] - outer.halfExtent[i] - slack ||
            inner.center[i] + inner.halfExtent[i] > outer.center[i] + outer.halfExtent[i] + slack) {
            return false;
        }
    }
    return true;
}

/// Everything a built tree promises over the lights that took part.
inline void expectWellFormed(const LightTree& tree, const std::vector<const Abstract::Light*>& members) {
    const std::vector<const LightTreeNode*> order = preorder(tree.root);
    std::set<const Abstract::Light*> seen;
    int leaves = 0;
    int deepest = 0;
    std::vector<int> depth(order.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const LightTreeNode& node = *order[k];
        ASSERT_EQ(node.id, int(k)) << "preorder ids";
        if (&node == tree.root) {
            EXPECT_EQ(node.parent, nullptr);
        }
        if (node.isLeaf()) {
            ++leaves;
            EXPECT_EQ(node.left, nullptr);
            EXPECT_EQ(node.right, nullptr);
            ASSERT_NE(node.light, nullptr);
            EXPECT_EQ(node.light->treeNode, &node);
            EXPECT_TRUE(seen.insert(node.light).second) << "a light with two leaves";
            continue;
        }
        ASSERT_NE(node.left, nullptr);
        ASSERT_NE(node.right, nullptr);
        EXPECT_EQ(node.left->parent, &node);
        EXPECT_EQ(node.right->parent, &node);
        EXPECT_EQ(node.light, nullptr);
        EXPECT_NEAR(node.intensity, node.left->intensity + node.right->intensity, 1e-5f * node.intensity);
        EXPECT_NEAR(node.probability, node.left->probability + node.right->probability,
                    1e-5f * node.probability);
        EXPECT_TRUE(boxHolds(node, *node.left) && boxHolds(node, *node.right)) << "node " << node.id;
    }
    // Heights: a leaf has 1, the root the longest path.
    std::vector<std::pair<const LightTreeNode*, int>> pending;
    if (tree.root) {
        pending.emplace_back(tree.root, 1);
    }
    while (!pending.empty()) {
        const auto [node, d] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, d);
        if (node->left) {
            pending.emplace_back(node->left, d + 1);
            pending.emplace_back(node->right, d + 1);
        }
    }
    EXPECT_EQ(tree.height, deepest);
    EXPECT_EQ(leaves, tree.width);
    for (const Abstract::Light* light : members) {
        if (!light->isEnvironment()) {
            EXPECT_EQ(seen.count(light), 1u) << "a light without leaf";
        }
    }
}

} // namespace Velmix::Testing
