#pragma once
// Test fixture of one utilities-plug-in map: a host per test (HostFixture) and a new map of the
// class, made with the fixture and deleted before the host goes.

#include "host/materials/MtlBase.h"
#include "host/objects/Animatable.h"
#include "host/testing/HostTesting.h"

namespace Velmix::Testing {

/// Map is the map class, classDesc the function that gives its class descriptor.
template <typename Map, auto classDesc>
class MapFixture : public Host::Testing::HostFixture {
public:
    void TearDown() override {
        map->DeleteThis();
        HostFixture::TearDown();
    }
    /// The map's validity update at time 0, as the host makes it before shading.
    void update() {
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
    }

    Map* map = static_cast<Map*>(static_cast<Host::Animatable*>(classDesc()->Create(0)));
};

} // namespace Velmix::Testing
