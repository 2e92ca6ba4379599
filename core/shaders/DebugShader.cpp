#include "core/api/DebugShader.h"

#include "base/geometry/RandomMath.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Triangle.h"
#include "core/scene/materials/LayeredMtl.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/bsdf/LambertBsdf.h"
#include "core/scene/ShadeContext.h"

#include "base/common/Exception.h"

#include <cstdint>
#include <typeinfo>

namespace Velmix {

namespace {

const Rgb RED(1.f, 0.f, 0.f);
const Rgb GREEN(0.f, 1.f, 0.f);
const Rgb BLUE(0.f, 0.f, 1.f);

Rgb colorOf(std::uint64_t h) {
    return Rgb(float(h & 0xFF) / 255.f, float((h >> 8) & 0xFF) / 255.f, float((h >> 16) & 0xFF) / 255.f);
}

/// The hash of a name's UTF-16 code units (low byte first) up to the first zero unit.
std::uint64_t nameHash(const String& name) {
    RandomMath::ByteHash64 hash;
    for (const char16_t unit : name) {
        if (unit == 0) {
            break;
        }
        hash.add(std::uint8_t(unit & 0xFF));
        hash.add(std::uint8_t(unit >> 8));
    }
    return hash.h;
}

bool usable(const Abstract::Material* material) {
    return material != nullptr && material != DEFERRED_HIT;
}

} // namespace

Rgb DebugShader::eval(const IShadeContext& context) const {
    const auto* ctx = dynamic_cast<const ShadeContext*>(&context);
    if (ctx == nullptr || ctx->primitive == nullptr) {
        return Rgb(0.f, 0.f, 0.f);
    }
    const Abstract::Material* material = ctx->material;
    switch (mode) {
    case PRIMITIVE_TYPE: {
        const std::type_info& type = typeid(*ctx->primitive);
        return type == typeid(Triangle) ? GREEN : type == typeid(AnimatedTriangle) ? BLUE : RED;
    }
    case MATERIAL_TYPE: {
        if (!usable(material)) {
            return Rgb(0.f, 0.f, 0.f);
        }
        const std::type_info& type = typeid(*material);
        return type == typeid(NativeMtl) ? GREEN : type == typeid(LayeredMtl) ? BLUE : RED;
    }
    case BSDF_TYPE: {
        const Abstract::Bsdf* bsdf = usable(material) ? material->getBsdf() : nullptr;
        if (bsdf == nullptr) {
            return BLUE;
        }
        return typeid(*bsdf) == typeid(LambertBsdf) ? GREEN : RED;
    }
    case MATERIAL:
        if (!usable(material)) {
            return Rgb(0.f, 0.f, 0.f);
        }
        return colorOf(RandomMath::hashWord64(nameHash(material->getName())));
    case PRIMITIVE:
        return colorOf(
            RandomMath::hashWord64(std::uint64_t(reinterpret_cast<std::uintptr_t>(ctx->primitive))));
    case INSTANCE:
        return ctx->instance != nullptr
                   ? colorOf(RandomMath::hashWord64(std::uint64_t(ctx->instance->getId())))
                   : Rgb(0.f, 0.f, 0.f);
    default:
        VELMIX_STOP();
    }
}

} // namespace Velmix
