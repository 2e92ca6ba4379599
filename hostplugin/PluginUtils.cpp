/*
 * Connects the renderer to the host application: it maps release numbers to years, replaces the
 * node selection, copies rendered pixels into host bitmaps and reports a broken configuration
 * file. The selection and the message do nothing when there is no host interface. The pixel copy
 * changes the frame buffer's colour mapping for the length of one read, so the mapping is shared
 * state that has to be put back before anything else uses it.
 */
#include "hostplugin/PluginUtils.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/geometry/FourLaneMath.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/IFrameBuffer.h"
#include "host/app/Interface.h"
#include "host/materials/Bitmap.h"
#include "host/materials/MtlBase.h"
#include "host/objects/Hold.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <chrono>
#include <vector>

namespace Velmix {

// Several releases share a year, for example 14800 to 15000 all give 2013. Numbers between the
// listed ones are not rounded to a neighbour, so a new host release needs its own case.
int maxVersionOfRelease(unsigned release) {
    switch (release) {
    case 12900:
    case 13000:
        return 2011;
    case 13900:
    case 14000:
        return 2012;
    case 14800:
    case 14850:
    case 14900:
    case 15000:
        return 2013;
    case 15900:
    case 15901:
    case 16000:
        return 2014;
    case 16900:
    case 17000:
        return 2015;
    case 18000:
        return 2016;
    case 18900:
    case 19000:
        return 2017;
    default:
        VELMIX_STOP();
    }
}

int getMaxVersion() { return maxVersionOfRelease(Host::ReleaseOfVersion(Host::Get3ZUREVVersion())); }

void selectNodes(const Array<Host::INode*>& nodes) {
    Host::Interface* host = Host::GetCOREInterface();
    if (!host) {
        return;
    }
    // Begin and Accept enclose both the clearing and the selecting, so a single undo brings the
    // former selection back.
    Host::theHold.Begin();
    Host::INodeTab table;
    for (int i = 0; i < nodes.size(); ++i) {
        // A negative index means the node is not in the table yet: b, a, b becomes b, a.
        if (findNodeIndex(table, nodes[i]) < 0) {
            table.AppendOne(nodes[i]);
        }
    }
    host->ClearNodeSelection(0);
    host->SelectNodeTab(table, 1, 1);
    Host::theHold.Accept(u"Select");
}

void selectNode(Host::INode* node) { selectNodes(Array<Host::INode*>{node}); }

void vfbToMax(IFrameBuffer* frameBuffer, int element, Host::Bitmap* bitmap, const PixelRect& region, int flags) {
    const auto start = std::chrono::steady_clock::now();
    const int width = region.x1 - region.x0;
    const int height = region.y1 - region.y0;
    const int frameHeight = frameBuffer->getSize().y;
    // (The frame buffer keeps the render stamp out of data elements itself.)
    const bool colour = frameBuffer->isElementColorMapped(element);
    // Bits 2 and 4 pass through unchanged while bit 8 is moved to bit 1, so flags of 14 give 0x3F.
    const int readFlags = 0x38 | (flags & 2) | (flags & 4) | ((flags & 8) ? 1 : 0);
    // The host's bitmap holds linear values (the host encodes them for its files and display):
    // the colour mapping without its gamma.
    const ColorMappingParams saved = frameBuffer->getColorMapping();
    ColorMappingParams linear = saved;
    linear.gamma = 1.f;
    // getBitmap takes no mapping of its own, so the linear one is set on the frame buffer just for
    // the read and the saved one follows at once.
    frameBuffer->setColorMapping(linear);
    const Velmix::Bitmap<Float4, 1> pixels = frameBuffer->getBitmap(element, readFlags, region);
    frameBuffer->setColorMapping(saved);
    // A region with its ends reversed gives a negative width, which would become a huge size when
    // converted.
    std::vector<Host::BMM_Color_fl> row(std::size_t(width > 0 ? width : 0));
    // Depths, normals, ids and masks are data, not colour: the host stores them as they are in
    // every file (raising them to the display gamma would only suit 8-bit files).
    bitmap->SetHoldsData(!colour);
    for (int i = 0; i < height && i < pixels.getSize().y; ++i) {
        for (int j = 0; j < width && j < pixels.getSize().x; ++j) {
            const Float4 c = pixels(j, i);
            row[std::size_t(j)] = Host::BMM_Color_fl{c[0], c[1], c[2], c[3]};
        }
        // With a frame height of 100 and region rows 20 to 60, the first row lands on 40 and the
        // last, i = 39, on 79.
        bitmap->PutPixels(region.x0, frameHeight - region.y1 + i, width, row.data());
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    DEBUG_PRINT("vfbToMax took " + toString(std::int64_t(elapsed)));
}

void showConfErrorMessage(const String& reason) {
    Host::Interface* host = Host::GetCOREInterface();
    if (!host || host->GetQuietMode(1)) {
        return;
    }
    host->MessageBox(Host::toHost("Error in .conf file. Correct/delete it and restart 3ds MAX:\n" + reason).c_str(),
                     u"Stop! Exceptiontime!");
}

} // namespace Velmix
