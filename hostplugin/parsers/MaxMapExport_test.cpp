// The scene export of host maps: per host map class its element (golden text), its values through
// the plug-in's host shading context, and the same values from the standalone's reader of the
// exported element; maps the export cannot express; maps of another plug-in that write
// themselves, reached across shared objects.

#include "hostplugin/parsers/MaxMap.h"

#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "host/materials/ProceduralMaps.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/testing/CorePoint.h"
#include "standalone/maps/MapTesting.h"

#include <dlfcn.h>

#include <functional>

namespace Velmix {
namespace {

using Testing::CorePoint;

// Keeps an export self-contained: a file path comes back unchanged, so nothing is copied, and
// materials or maps handed to the manager leave no trace in the node. What the tests compare is
// therefore just what the map's own export wrote.
class NoFiles : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

/// A shading point: mapping coordinates of every channel, the shading normal and the ray.
struct Point {
    // corePoint serves these coordinates on the channels other than 0 and 2, which it fills
    // itself.
    Float4 uvw;
    Dir normal;
    Dir ray;
    /// The host map's colour there (checked when the map's case gives values).
    Rgb expected;
};

/// The reader's maps take the coordinates of object and world space from a core render's own
/// shading points; at a test point they read channel 0, which therefore holds the point in
/// object space here.
void placeObjectPoint(CorePoint& c) {
    // The position is read here, once, and captured by value. A caller has to set the position and
    // the instance transform before calling this function; a later change would leave channel 0 at
    // the old place.
    const Pos local = c.instanceTm.inverse() * c.position;
    // The previous function is copied first because the new one replaces it in the same member.
    // Calling through the point instead would make the new function call itself without end for
    // any channel but 0.
    const std::function<Float4(int)> channels = c.mapCoords;
    c.mapCoords = [local, channels](int channel) {
        return channel == 0 ? Float4(local.x(), local.y(), local.z(), 0.f) : channels(channel);
    };
}

// Builds the one shading point at which both the host map and the map read back are evaluated, so
// a difference between them cannot come from the input. The position stays as CorePoint sets it;
// the cases vary the coordinates, the normal and the ray's direction.
CorePoint corePoint(const Point& p) {
    CorePoint c;
    const Float4 uvw = p.uvw;
    // Channel 2 differs from the rest so that a map reading the wrong channel shows. The Vertex
    // Color case gives 0.9 as its coordinates but expects 0.1, 0.2, 0.3. Channel 0 is replaced by
    // the next call.
    c.mapCoords = [uvw](int channel) { return channel == 2 ? Float4(0.1f, 0.2f, 0.3f, 0.f) : uvw; };
    placeObjectPoint(c);
    c.shadingNormal = p.normal;
    // The ray's origin is the same arbitrary point in every case; only its direction comes from
    // the case.
    c.ray = Ray(Pos(1.f, 2.f, 3.f), p.ray);
    return c;
}

void setColor(Host::Texmap* map, Host::ParamID id, float r, float g, float b) {
    // Writes to the first parameter block at time 0, the time at which the tests also call Update.
    map->GetParamBlock(0)->SetValue(id, 0, Host::Color(r, g, b));
}

struct HostMapCase {
    const char* name;
    // Allocates a new map on each call. The test that calls it lets go of the map through
    // MaybeAutoDelete.
    std::function<Host::Texmap*()> make;
    // The exact text of the element, in which the order of children and the case of class names
    // count. An empty string skips this comparison and leaves the check of host against reader.
    std::string xml;
    /// Whether the points' expected colours are checked (else only host against reader).
    bool checkValues;
    std::vector<Point> points;
};

// UP serves as a normal, the other three as ray directions. Against UP the absolute cosine is 1
// for DOWN (head on), 0 for ALONG (grazing) and 0.7071 for SLANT (45 degrees).
const Dir UP(0.f, 1.f, 0.f);
const Dir DOWN(0.f, -1.f, 0.f);
const Dir ALONG(0.f, 0.f, -1.f);
const Dir SLANT(0.f, -0.7071068f, -0.7071068f);

// The coordinates element of a map whose UV generator was left alone and which is exported with
// flags 0. An offset or scale adds elements after the channel, and the UNFILTERED flag adds a
// blur, so those cases spell out their own text.
const std::string UV_DEFAULT = "<uvMap><mapChannel>1</mapChannel><mode>uvw</mode><enviroMode>screen</enviroMode>"
                               "<wrapModeU>Repeat</wrapModeU><wrapModeV>Repeat</wrapModeV>"
                               "<enviroRotate>-90</enviroRotate><useRealWorldScale>0</useRealWorldScale></uvMap>";
// The counterpart for maps placed by position in object space, here the noises. On the reader's
// side these take channel 0, which placeObjectPoint fills.
const std::string XYZ_DEFAULT = "<uvMap><mode>local</mode></uvMap>";

// Builds the table anew on each call; no host map exists until a case's make is run. Where
// checkValues is false, the points' empty colours are only fillers and are not compared.
std::vector<HostMapCase> hostMapCases() {
    using namespace Host;
    return {
        {"Checker",
         [] {
             // The export has no two-coloured checker of its own: it writes a Mix whose amount is
             // a plain checker pattern, with colour 1 as a and colour 2 as b. Where the pattern is
             // 1, colour 2 shows.
             auto* m = new CheckerTex();
             setColor(m, CheckerTex::COLOR1, 1, 0, 0);
             setColor(m, CheckerTex::COLOR2, 0, 0, 1);
             return m;
         },
         "<map class=\"Mix\" originalMapClass=\"Checker\"><operation>mix</operation><amountB><map class=\"checker\">"
         "<size>1</size></map></amountB><a><map class=\"Solid\">1 0 0</map></a><b><map class=\"Solid\">0 0 1</map></b>" +
             UV_DEFAULT + "</map>",
         true,
         // Colour 2 in the bottom-left and top-right quarters.
         {{Float4(0.25f, 0.25f, 0.f, 0.f), UP, ALONG, Rgb(0, 0, 1)},
          {Float4(0.75f, 0.25f, 0.f, 0.f), UP, ALONG, Rgb(1, 0, 0)},
          {Float4(0.25f, 0.75f, 0.f, 0.f), UP, ALONG, Rgb(1, 0, 0)},
          {Float4(0.75f, 0.75f, 0.f, 0.f), UP, ALONG, Rgb(0, 0, 1)}}},
        {"Mix by amount",
         [] {
             auto* m = new MixTex();
             setColor(m, MixTex::COLOR1, 1, 0, 0);
             setColor(m, MixTex::COLOR2, 0, 0, 1);
             // A plain amount is written as a grey solid. With 0.25, three quarters of red and one
             // quarter of blue give 0.75, 0, 0.25.
             m->GetParamBlock(0)->SetValue(MixTex::MIX_AMOUNT, 0, 0.25f);
             return m;
         },
         "<map class=\"Mix\" originalMapClass=\"MaxMix\"><operation>mix</operation><a><map class=\"Solid\">1 0 0</map>"
         "</a><b><map class=\"Solid\">0 0 1</map></b><amountB><map class=\"Solid\">0.25 0.25 0.25</map></amountB></map>",
         true,
         {{Float4(0.3f, 0.6f, 0.f, 0.f), UP, ALONG, Rgb(0.75f, 0, 0.25f)}}},
        {"Mix by mask, map 2 switched off",
         [] {
             auto* m = new MixTex();
             auto* first = new CheckerTex();
             m->SetSubTexmap(0, first);
             m->SetSubTexmap(1, new CheckerTex());
             // The second Checker stays in its slot, but with its switch off the slot's colour
             // counts, so the export must write solid green for b and not the Checker.
             m->GetParamBlock(0)->SetValue(MixTex::MAP2_ON, 0, 0);
             setColor(m, MixTex::COLOR2, 0, 1, 0);
             // Left at its defaults, the gradient runs from white at v 0 over grey to black at v
             // 1. At the second point the first Checker is black, so 0.75 of green over it gives
             // 0, 0.75, 0.
             auto* mask = new GradientTex();
             m->SetSubTexmap(2, mask);
             return m;
         },
         "<map class=\"Mix\" originalMapClass=\"MaxMix\"><operation>mix</operation><a><map class=\"Mix\" "
         "originalMapClass=\"Checker\"><operation>mix</operation><amountB><map class=\"checker\"><size>1</size></map>"
         "</amountB><a><map class=\"Solid\">0 0 0</map></a><b><map class=\"Solid\">1 1 1</map></b>" +
             UV_DEFAULT +
             "</map></a><b><map class=\"Solid\">0 1 0</map></b><amountB><map class=\"interpolation\" "
             "originalMapClass=\"MaxGradient\"><point position=\"0\"><map class=\"Solid\">1 1 1</map></point>"
             "<point position=\"0.5\"><map class=\"Solid\">0.5 0.5 0.5</map></point><point position=\"1\">"
             "<map class=\"Solid\">0 0 0</map></point><child><map class=\"gradient\"><mode>v</mode></map></child>" +
             UV_DEFAULT + "</map></amountB></map>",
         true,
         // Mask 1 - v: at v 0.25 three quarters of green over the checker's white.
         {{Float4(0.25f, 0.25f, 0.f, 0.f), UP, ALONG, Rgb(0.25f, 1.f, 0.25f)},
          {Float4(0.75f, 0.25f, 0.f, 0.f), UP, ALONG, Rgb(0.f, 0.75f, 0.f)}}},
        {"Noise",
         [] {
             // The thresholds stay at their defaults here, so the noise is the amount directly,
             // without the tone map that the next case needs.
             auto* m = new NoiseTex();
             setColor(m, NoiseTex::COLOR1, 1, 0, 0);
             setColor(m, NoiseTex::COLOR2, 0, 1, 1);
             m->GetParamBlock(0)->SetValue(NoiseTex::SIZE, 0, 2.f);
             return m;
         },
         "<map class=\"Mix\" originalMapClass=\"Noise\"><operation>mix</operation><amountB><map class=\"Noise\">"
         "<type>perlin</type><size>2</size></map></amountB><a><map class=\"Solid\">1 0 0</map></a><b>"
         "<map class=\"Solid\">0 1 1</map></b>" +
             XYZ_DEFAULT + "</map>",
         false,
         {{Float4(0.f, 0.f, 0.f, 0.f), UP, ALONG, Rgb()}}},
        {"Noise with thresholds",
         [] {
             auto* m = new NoiseTex();
             m->GetParamBlock(0)->SetValue(NoiseTex::SIZE, 0, 0.5f);
             // Thresholds become a clamped tone map that stretches the range between them to 0..1.
             // The multiplier is 1 / (0.7 - 0.2) = 2 and the offset -0.2 * 2 = -0.4, so a noise
             // value of 0.45 gives 0.5.
             m->GetParamBlock(0)->SetValue(NoiseTex::THRESHOLD_LOW, 0, 0.2f);
             m->GetParamBlock(0)->SetValue(NoiseTex::THRESHOLD_HIGH, 0, 0.7f);
             return m;
         },
         "<map class=\"Mix\" originalMapClass=\"Noise\"><operation>mix</operation><amountB><map class=\"ToneMap\" "
         "clamp=\"true\"><child><map class=\"Noise\"><type>perlin</type><size>0.5</size></map></child>"
         "<multiplier>2 2 2</multiplier><offset>-0.4 -0.4 -0.4</offset></map></amountB><a><map class=\"Solid\">0 0 0"
         "</map></a><b><map class=\"Solid\">1 1 1</map></b>" +
             XYZ_DEFAULT + "</map>",
         false,
         {{Float4(0.f, 0.f, 0.f, 0.f), UP, ALONG, Rgb()}}},
        {"Falloff perpendicular / parallel",
         [] {
             // The two colours change places in the export: the core's falloff is 1 where the ray
             // meets the surface head on, which is where the host shows colour 1, so colour 1 is
             // written as b. At SLANT this gives 0.7071 of red and 0.2929 of blue.
             auto* m = new FalloffTex();
             setColor(m, FalloffTex::COLOR1, 1, 0, 0);
             setColor(m, FalloffTex::COLOR2, 0, 0, 1);
             return m;
         },
         "<map class=\"Mix\" originalMapClass=\"Falloff\"><operation>mix</operation><amountB><map class=\"Falloff\">"
         "<axis>0 0 1</axis><mode>view</mode></map></amountB><b><map class=\"Solid\">1 0 0</map></b><a>"
         "<map class=\"Solid\">0 0 1</map></a></map>",
         true,
         {{Float4(), UP, DOWN, Rgb(1, 0, 0)},
          {Float4(), UP, ALONG, Rgb(0, 0, 1)},
          {Float4(), UP, SLANT, Rgb(0.7071068f, 0, 0.2928932f)}}},
        {"Falloff towards / away along world Z with a curve",
         [] {
             auto* m = new FalloffTex();
             m->GetParamBlock(0)->SetValue(FalloffTex::TYPE, 0, FALLOFF_TOWARDS_AWAY);
             m->GetParamBlock(0)->SetValue(FalloffTex::DIRECTION, 0, FALLOFF_WORLD_Z);
             // The first point stays at its default, 0, 0, so the curve runs through 0.5, 0.2 to
             // 1, 1. The three normals lie along the axis, tilted from it and against it; with
             // towards / away the last must differ from the first.
             CurvePoint a, b, c;
             b.p = Point2(0.5f, 0.2f);
             c.p = Point2(1.f, 1.f);
             m->GetCurve()->SetPoints({a, b, c});
             return m;
         },
         "", false,
         {{Float4(), Dir(0.f, 0.f, 1.f), ALONG, Rgb()},
          {Float4(), Dir(0.f, 0.6f, 0.8f), ALONG, Rgb()},
          {Float4(), Dir(0.f, 0.f, -1.f), ALONG, Rgb()}}},
        {"Falloff Fresnel along local X",
         [] {
             auto* m = new FalloffTex();
             m->GetParamBlock(0)->SetValue(FalloffTex::TYPE, 0, FALLOFF_FRESNEL);
             m->GetParamBlock(0)->SetValue(FalloffTex::DIRECTION, 0, FALLOFF_LOCAL_X);
             // The falloff along the axis is fed to a Fresnel map as its cosine. At normal
             // incidence the reflectance is ((1.5 - 1) / (1.5 + 1))^2 = 0.04. At cosine 0.6 the
             // two polarisations give about 0.128 and 0.001, whose mean is 0.0645; at cosine 0 all
             // light is reflected. The ray plays no part, so it is the same at all three points.
             m->GetParamBlock(0)->SetValue(FalloffTex::IOR, 0, 1.5f);
             return m;
         },
         "<map class=\"Mix\" originalMapClass=\"Falloff\"><operation>mix</operation><amountB><map class=\"Fresnel\">"
         "<ior>1.5</ior><child><map class=\"Falloff\"><axis>1 0 0</axis><mode>local</mode></map></child></map>"
         "</amountB><a><map class=\"Solid\">0 0 0</map></a><b><map class=\"Solid\">1 1 1</map></b></map>",
         true,
         // Facing the axis: the reflectance at normal incidence, 0.04.
         {{Float4(), Dir(1.f, 0.f, 0.f), ALONG, Rgb(0.04f, 0.04f, 0.04f)},
          {Float4(), Dir(0.f, 1.f, 0.f), ALONG, Rgb(1, 1, 1)},
          {Float4(), Dir(0.6f, 0.8f, 0.f), ALONG, Rgb(0.0645249f, 0.0645249f, 0.0645249f)}}},
        {"Gradient radial",
         [] {
             auto* m = new GradientTex();
             setColor(m, GradientTex::COLOR1, 1, 0, 0);
             setColor(m, GradientTex::COLOR2, 0, 1, 0);
             setColor(m, GradientTex::COLOR3, 0, 0, 1);
             // The ramp starts with colour 3 at the centre, and its position is the distance from
             // 0.5, 0.5. A distance of 0.125 is halfway to colour 2 at 0.25. A distance of 0.375
             // is (0.375 - 0.25) / 0.75 = 1/6 of the way from colour 2 to colour 1.
             m->GetParamBlock(0)->SetValue(GradientTex::COLOR2_POS, 0, 0.25f);
             m->GetParamBlock(0)->SetValue(GradientTex::TYPE, 0, 1);
             return m;
         },
         "<map class=\"interpolation\" originalMapClass=\"MaxGradient\"><point position=\"0\"><map class=\"Solid\">"
         "0 0 1</map></point><point position=\"0.25\"><map class=\"Solid\">0 1 0</map></point><point position=\"1\">"
         "<map class=\"Solid\">1 0 0</map></point><child><map class=\"gradient\"><mode>radial</mode></map></child>" +
             UV_DEFAULT + "</map>",
         true,
         {{Float4(0.5f, 0.5f, 0.f, 0.f), UP, ALONG, Rgb(0, 0, 1)},
          {Float4(0.5f, 0.625f, 0.f, 0.f), UP, ALONG, Rgb(0, 0.5f, 0.5f)},
          {Float4(0.5f, 0.875f, 0.f, 0.f), UP, ALONG, Rgb(1.f / 6.f, 5.f / 6.f, 0)}}},
        {"Gradient tiled three times in V, turned and offset",
         [] {
             auto* m = new GradientTex();
             setColor(m, GradientTex::COLOR1, 1, 0, 0);
             setColor(m, GradientTex::COLOR3, 0, 0, 1);
             // Offset 0.1 and scale 3 in V, with the scaling about the middle: v becomes (v - 0.1
             // - 0.5) * 3 + 0.5. So 0.7 gives 0.8, which lies 0.6 of the way from grey at 0.5 to
             // red at 1, hence 0.8, 0.2, 0.2. The cast relies on the gradient's generator being a
             // StdUVGen.
             static_cast<StdUVGen*>(m->GetTheUVGen())->SetUVTransform(0.f, 0.1f, 1.f, 3.f, 0.f);
             return m;
         },
         "<map class=\"interpolation\" originalMapClass=\"MaxGradient\"><point position=\"0\"><map class=\"Solid\">"
         "0 0 1</map></point><point position=\"0.5\"><map class=\"Solid\">0.5 0.5 0.5</map></point>"
         "<point position=\"1\"><map class=\"Solid\">1 0 0</map></point><child><map class=\"gradient\"><mode>v"
         "</mode></map></child><uvMap><mapChannel>1</mapChannel><offset>0 0.1 0</offset><scale>1 3 1</scale>"
         "<mode>uvw</mode><enviroMode>screen</enviroMode><wrapModeU>Repeat</wrapModeU><wrapModeV>Repeat</wrapModeV>"
         "<enviroRotate>-90</enviroRotate><useRealWorldScale>0</useRealWorldScale></uvMap></map>",
         true,
         // V 0.6 maps to 0.5, 0.7 to 0.8; 0.9 to 1.4, beyond the ramp's end (no repeat).
         {{Float4(0.2f, 0.6f, 0.f, 0.f), UP, ALONG, Rgb(0.5f, 0.5f, 0.5f)},
          {Float4(0.2f, 0.7f, 0.f, 0.f), UP, ALONG, Rgb(0.8f, 0.2f, 0.2f)},
          {Float4(0.2f, 0.9f, 0.f, 0.f), UP, ALONG, Rgb(1.f, 0.f, 0.f)}}},
        {"Cellular",
         [] {
             // The three colours become ramp points at 0, 0.5 and 1 over a cellular noise. Unlike
             // the gradient's element, this one puts the child before the points and names no
             // original class; the text comparison holds it to that.
             auto* m = new CellularTex();
             setColor(m, CellularTex::CELL_COLOR, 1, 0, 0);
             setColor(m, CellularTex::DIV_COLOR1, 0, 1, 0);
             setColor(m, CellularTex::DIV_COLOR2, 0, 0, 1);
             m->GetParamBlock(0)->SetValue(CellularTex::SIZE, 0, 0.7f);
             return m;
         },
         "<map class=\"Interpolation\"><child><map class=\"noise\"><type>cellular</type><size>0.7</size></map></child>"
         "<point position=\"0\"><map class=\"Solid\">1 0 0</map></point><point position=\"0.5\"><map class=\"Solid\">"
         "0 1 0</map></point><point position=\"1\"><map class=\"Solid\">0 0 1</map></point>" +
             XYZ_DEFAULT + "</map>",
         false,
         {{Float4(), UP, ALONG, Rgb()}}},
        {"RGB Multiply",
         [] {
             // The colours are multiplied channel by channel: 0.5 * 1, 1 * 0.5 and 1 * 0.25.
             auto* m = new RgbMultTex();
             setColor(m, RgbMultTex::COLOR1, 0.5f, 1, 1);
             setColor(m, RgbMultTex::COLOR2, 1, 0.5f, 0.25f);
             return m;
         },
         "<map class=\"Mix\" originalMapClass=\"RgbMult\"><operation>mul</operation><a><map class=\"Solid\">0.5 1 1"
         "</map></a><b><map class=\"Solid\">1 0.5 0.25</map></b></map>",
         true,
         {{Float4(), UP, ALONG, Rgb(0.5f, 0.5f, 0.25f)}}},
        {"Vertex Color of channel 2",
         [] {
             auto* m = new VertexColorTex();
             m->GetParamBlock(0)->SetValue(VertexColorTex::MAP_CHANNEL, 0, 2);
             return m;
         },
         "<map class=\"Data\" originalMapClass=\"VertexColor\"><mode>UVW</mode><uvMap><mode>uvw</mode><mapChannel>2"
         "</mapChannel></uvMap></map>",
         true,
         {{Float4(0.9f, 0.9f, 0.9f, 0.f), UP, ALONG, Rgb(0.1f, 0.2f, 0.3f)}}},
        {"Output without a map: transparent black", [] { return new OutputTex(); }, "<map class=\"Solid\">0 0 0</map>",
         true, {{Float4(), UP, ALONG, Rgb(0, 0, 0)}}},
        {"Output over a Checker",
         [] {
             auto* m = new OutputTex();
             m->SetSubTexmap(0, new CheckerTex());
             // The level is applied before the offset: white gives 1 * 0.5 + 0.25 = 0.75 and black
             // 0.25. The other order would give 0.625 for white, so the values pin it down.
             m->GetTexout()->SetRGBOff(0, 0.25f);
             m->GetTexout()->SetOutputLevel(0, 0.5f);
             return m;
         },
         "<map class=\"ToneMap\"><offset>0.25 0.25 0.25</offset><multiplier>0.5 0.5 0.5</multiplier><child>"
         "<map class=\"Mix\" originalMapClass=\"Checker\"><operation>mix</operation><amountB><map class=\"checker\">"
         "<size>1</size></map></amountB><a><map class=\"Solid\">0 0 0</map></a><b><map class=\"Solid\">1 1 1</map>"
         "</b>" +
             UV_DEFAULT + "</map></child></map>",
         true,
         {{Float4(0.25f, 0.25f, 0.f, 0.f), UP, ALONG, Rgb(0.75f, 0.75f, 0.75f)},
          {Float4(0.75f, 0.25f, 0.f, 0.f), UP, ALONG, Rgb(0.25f, 0.25f, 0.25f)}}},
    };
}

// Gives each test fresh render parameters and the resource manager that writes no files, on top of
// the renderer set up by the base fixture.
class MaxMapExportTest : public Testing::RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        params.projType = Host::PROJ_PERSPECTIVE;
        params.devWidth = 10;
        params.devHeight = 10;
        params.cloneMaps = false;
    }
    // Writes the map into a new node on each call, so calling it twice compares two independent
    // exports. Success is expected even of a map that cannot be expressed, since that one is
    // written as solid red. The text comes without indentation or line breaks, as the expected
    // strings have it.
    std::string exported(MaxMap& map) {
        XmlWriterNode node("map");
        EXPECT_TRUE(map.exportXml(resources, node));
        return node.toString(false).toUtf8();
    }
    /// The log lines that contain text.
    std::vector<std::string> logged(const std::string& text) {
        // Matches by substring, so a message has to be specific enough not to be found inside
        // another case's line.
        std::vector<std::string> lines;
        for (const std::string& line : hostLog()) {
            if (line.find(text) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    RenderParams params;
    NoFiles resources;
};

// For each case the host map goes through one MaxMap twice: once as exported text, which the
// standalone's reader turns back into a map, and once by direct evaluation. The text check catches
// a changed format, the value check a format that is written consistently but means something
// else.
TEST_F(MaxMapExportTest, EveryHostMapIsWrittenAsCoreMapsThatEvaluateLikeTheHostMap) {
    for (const HostMapCase& c : hostMapCases()) {
        SCOPED_TRACE(c.name);
        Host::Texmap* texmap = c.make();
        Host::Interval valid = Host::FOREVER;
        texmap->Update(0, valid);
        MaxMap map(params, nullptr, texmap, 0);
        const std::string xml = exported(map);
        if (!c.xml.empty()) {
            EXPECT_EQ(xml, c.xml);
        }
        Testing::MapReader reader;
        // The element is wrapped in a slot element because read takes a colour or a map from
        // inside one. The case Output without a map comes back as a colour and has no map to
        // evaluate.
        const ColorOrMap core = reader.read(u"<c>" + std::u16string(String::fromUtf8(xml).cStr()) + u"</c>");
        for (const Point& p : c.points) {
            const CorePoint point = corePoint(p);
            // The alphas are only needed as output arguments; the test does not compare them.
            float alpha = 0.f, coreAlpha = 0.f;
            const Rgb host = map.evalColor(point, nullptr, alpha);
            // A solid colour is read as the colour itself.
            const Rgb read = core.hasMap() ? core.getMap()->evalColor(point, nullptr, coreAlpha) : core.getColor();
            // Runs for every point, also in cases without expected colours, so the noises are
            // still held to the reader's result.
            Testing::expectColorNear(read, host, 2e-4f, "reader against host");
            if (c.checkValues) {
                Testing::expectColorNear(host, p.expected, 1e-4f, "host value");
            }
        }
        texmap->MaybeAutoDelete();
    }
}

TEST_F(MaxMapExportTest, ABitmapIsReadBackWithItsImageTheRightWayUp) {
    // Red, green on the top row; blue, white below.
    Host::Bitmap image(2, 2, false);
    // Row 0 is the top of the image while v grows upwards, so this row is expected at v 0.75. An
    // image read upside down would exchange red with blue and green with white.
    const Host::BMM_Color_fl top[2] = {{1.f, 0.f, 0.f, 1.f}, {0.f, 1.f, 0.f, 1.f}};
    const Host::BMM_Color_fl bottom[2] = {{0.f, 0.f, 1.f, 1.f}, {1.f, 1.f, 1.f, 1.f}};
    image.PutPixels(0, 0, 2, top);
    image.PutPixels(0, 1, 2, bottom);
    Host::BitmapInfo info;
    info.SetName(Host::toHost((folder / "quad.exr").genericStr()));
    // Must succeed before the bitmap map is given the name: without the file the later comparisons
    // would say nothing about orientation.
    ASSERT_TRUE(image.Write(&info));
    auto* bitmap = new Host::BitmapTex();
    bitmap->SetMapName(info.Filename());
    Host::Interval valid = Host::FOREVER;
    bitmap->Update(0, valid);
    // With filtering off in the parameters and the flag on the map, each of the four points, which
    // lie at pixel centres, gives its pixel's colour without a share of its neighbours.
    params.texmapFiltering = 0;
    MaxMap map(params, nullptr, bitmap, UNFILTERED);
    Testing::MapReader reader;
    const SharedPtr<Abstract::Map> core = reader.map(std::u16string(String::fromUtf8(exported(map)).cStr()));
    const Point points[] = {{Float4(0.25f, 0.75f, 0.f, 0.f), UP, ALONG, Rgb(1, 0, 0)},
                            {Float4(0.75f, 0.75f, 0.f, 0.f), UP, ALONG, Rgb(0, 1, 0)},
                            {Float4(0.25f, 0.25f, 0.f, 0.f), UP, ALONG, Rgb(0, 0, 1)},
                            {Float4(0.75f, 0.25f, 0.f, 0.f), UP, ALONG, Rgb(1, 1, 1)}};
    for (const Point& p : points) {
        SCOPED_TRACE(std::to_string(p.uvw[0]) + " " + std::to_string(p.uvw[1]));
        const CorePoint point = corePoint(p);
        float alpha = 0.f;
        const Rgb host = map.evalColor(point, nullptr, alpha);
        Testing::expectColorNear(host, p.expected, 1e-3f, "host value");
        Testing::expectColorNear(core->evalColor(point, nullptr, alpha), host, 1e-3f, "reader against host");
    }
    bitmap->MaybeAutoDelete();
}

TEST_F(MaxMapExportTest, NoisesAndCurvesAgreeWithTheReaderAcrossSpace) {
    // Over a line of points: the host's noise, cellular noise and falloff curve against the
    // reader's, and the values really change along it.
    auto* noise = new Host::NoiseTex();
    noise->GetParamBlock(0)->SetValue(Host::NoiseTex::SIZE, 0, 0.3f);
    auto* cellular = new Host::CellularTex();
    cellular->GetParamBlock(0)->SetValue(Host::CellularTex::SIZE, 0, 2.f);
    auto* falloff = new Host::FalloffTex();
    Host::CurvePoint a, b, c;
    b.p = Host::Point2(0.3f, 0.8f);
    c.p = Host::Point2(1.f, 1.f);
    // The curve bends strongly, through 0.3, 0.8, so a reader that ignored it or sampled it
    // coarsely would miss the tolerance somewhere along the line.
    falloff->GetCurve()->SetPoints({a, b, c});
    for (Host::Texmap* texmap : std::initializer_list<Host::Texmap*>{noise, cellular, falloff}) {
        Host::MSTR name;
        texmap->GetClassName(name);
        SCOPED_TRACE(Host::fromHost(name).toUtf8());
        MaxMap map(params, nullptr, texmap, 0);
        Testing::MapReader reader;
        const SharedPtr<Abstract::Map> core = reader.map(std::u16string(String::fromUtf8(exported(map)).cStr()));
        // Start values beyond any colour here, so the first point replaces both.
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 40; ++i) {
            CorePoint point;
            point.position = Pos(0.37f * float(i), 2.f - 0.11f * float(i), -4.f + 0.05f * float(i));
            // The normal turns in the YZ plane from straight up to 0.04 * 39 = 1.56 radians,
            // nearly a quarter turn. This carries the falloff along its range, while the moving
            // position does so for the two noises.
            point.shadingNormal = Dir(0.f, std::cos(0.04f * float(i)), std::sin(0.04f * float(i)));
            // Has to follow the assignment of the position, which it reads at once.
            placeObjectPoint(point);
            float alpha = 0.f;
            const Rgb host = map.evalColor(point, nullptr, alpha);
            Testing::expectColorNear(core->evalColor(point, nullptr, alpha), host, 2e-3f, std::to_string(i));
            lowest = std::min(lowest, host.r());
            highest = std::max(highest, host.r());
        }
        // Guards against agreement without content: if both sides were constant, every comparison
        // above would pass.
        EXPECT_GT(highest - lowest, 0.2f);
        texmap->MaybeAutoDelete();
    }
}

// A failed export still has to give a usable element, so the render shows red at the place, and
// one error line that names the map's class and, for a Falloff, its unsupported settings.
TEST_F(MaxMapExportTest, MapsTheCoreCannotExpressAreRedWithAnErrorNamingThem) {
    struct FailCase {
        const char* name;
        std::function<Host::Texmap*()> make;
        const char* message;
    };
    const std::vector<FailCase> cases = {
        {"Falloff by object direction of shadow / light type",
         [] {
             auto* m = new Host::FalloffTex();
             // Two settings are unsupported at once, and both must appear in one message,
             // direction first. The next case has only the type, and its message is not contained
             // in this one, so the two counts stay apart.
             m->GetParamBlock(0)->SetValue(Host::FalloffTex::DIRECTION, 0, Host::FALLOFF_OBJECT);
             m->GetParamBlock(0)->SetValue(Host::FalloffTex::TYPE, 0, Host::FALLOFF_SHADOW_LIGHT);
             return m;
         },
         "Cannot export map: Falloff (Unsupported FalloffDirection, Unsupported FalloffType)"},
        {"Falloff of distance blend type",
         [] {
             auto* m = new Host::FalloffTex();
             m->GetParamBlock(0)->SetValue(Host::FalloffTex::TYPE, 0, Host::FALLOFF_DISTANCE_BLEND);
             return m;
         },
         "Cannot export map: Falloff (Unsupported FalloffType)"},
        {"Normal Bump", [] { return new Host::NormalBumpTex(); }, "Cannot export map: Normal Bump"},
        {"Particle Age", [] { return new Host::ParticleAgeTex(); }, "Cannot export map: Particle Age"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host::Texmap* texmap = c.make();
        // Lines may already be in the log from earlier, so the test counts before and after and
        // expects exactly one more.
        const std::size_t before = logged(c.message).size();
        {
            MaxMap map(params, nullptr, texmap, 0);
            EXPECT_EQ(exported(map), "<map class=\"Solid\">1 0 0</map>");
        }
        EXPECT_EQ(logged(c.message).size(), before + 1);
        texmap->MaybeAutoDelete();
    }
}

TEST_F(MaxMapExportTest, NoiseThresholdsAndFalloffCurvesWriteTheirWrappers) {
    auto* noise = new Host::NoiseTex();
    // Equal thresholds leave a range of width 0, whose inverse would be infinite. The export
    // writes a multiplier of 1e6 instead, and an offset of -0.5 * 1e6 = -500000, which makes a
    // very steep step at 0.5.
    noise->GetParamBlock(0)->SetValue(Host::NoiseTex::THRESHOLD_LOW, 0, 0.5f);
    noise->GetParamBlock(0)->SetValue(Host::NoiseTex::THRESHOLD_HIGH, 0, 0.5f);
    {
        MaxMap map(params, nullptr, noise, 0);
        EXPECT_NE(exported(map).find("<multiplier>1e+06 1e+06 1e+06</multiplier><offset>-500000 -500000 -500000"),
                  std::string::npos);
    }
    noise->MaybeAutoDelete();

    auto* falloff = new Host::FalloffTex();
    // Makes a new MaxMap on each call, so each export sees the curve as it is at that time. The
    // result runs from the opening amountB tag up to, but not including, the closing one; without
    // an opening tag substr would throw.
    const auto curveXml = [&] {
        MaxMap map(params, nullptr, falloff, 0);
        const std::string xml = exported(map);
        const std::size_t at = xml.find("<amountB>");
        return xml.substr(at, xml.find("</amountB>") - at);
    };
    // The straight default curve writes nothing.
    EXPECT_EQ(curveXml(), "<amountB><map class=\"Falloff\"><axis>0 0 1</axis><mode>view</mode></map>");
    Host::CurvePoint start, end;
    // The host curve now rises from 0 to 0.5. As the export swaps the colours, it writes the curve
    // mirrored: the value at p is 1 - curve(1 - p). That gives 1 at 1, 1 - 0.01 = 0.99 at 0.98,
    // and 1 - 0.5 = 0.5 at 0.
    end.p = Host::Point2(1.f, 0.5f);
    falloff->GetCurve()->SetPoints({start, end});
    const std::string curve = curveXml();
    // A search backwards from position 0 can only match at the very start, so this checks the
    // beginning of the text: the curve wraps the falloff and its points run downwards in steps of
    // 0.02.
    EXPECT_EQ(curve.rfind("<amountB><map class=\"Curve\"><point position=\"1\">1</point><point position=\"0.98\">0.99"
                          "</point>",
                          0),
              0u)
        << curve;
    EXPECT_NE(curve.find("<point position=\"0\">0.5</point><child><map class=\"Falloff\">"), std::string::npos)
        << curve;
    // A corner point at an end is a change too.
    end.p = Host::Point2(1.f, 1.f);
    // The end points are back on the straight line, so only this flag tells the curve from the
    // default one, and it alone must bring the Curve element back.
    end.flags = 1;
    falloff->GetCurve()->SetPoints({start, end});
    EXPECT_NE(curveXml().find("class=\"Curve\""), std::string::npos);
    falloff->MaybeAutoDelete();
}

/// A host map of a class the export passes through: it stands for its first sub-map.
class PassingMap : public Host::Texmap {
public:
    // The class id is passed in because the export recognises these maps by id, so one class can
    // stand for each of them.
    explicit PassingMap(Host::Class_ID id) : m_id(id) {}
    Host::Class_ID ClassID() override { return m_id; }
    int NumSubTexmaps() override { return 1; }
    Host::Texmap* GetSubTexmap(int i) override { return i == 0 ? sub : nullptr; }
    // A bare pointer that may be null: the one slot is reported even when empty. The map set here
    // is not owned, so the test releases it itself.
    Host::Texmap* sub = nullptr;

private:
    Host::Class_ID m_id;
};

TEST_F(MaxMapExportTest, PassThroughMapsWriteTheirFirstSubMapOrTheSlotsFallback) {
    for (const Host::Class_ID id : {Host::Class_ID(0x2d0, 0), Host::Class_ID(0x60ec7a41, 0xa20dc7e)}) {
        SCOPED_TRACE(std::to_string(id.PartA()));
        auto* passing = new PassingMap(id);
        auto* mix = new Host::MixTex();
        setColor(mix, Host::MixTex::COLOR1, 0.5f, 0.25f, 1.f);
        // Nothing is behind the passing map yet, so the Mix has to fall back to its own colour 1
        // for the slot, not to black or to the red of a failed export.
        mix->SetSubTexmap(0, passing);
        {
            MaxMap map(params, nullptr, mix, 0);
            EXPECT_NE(exported(map).find("<a><map class=\"Solid\">0.5 0.25 1</map></a>"), std::string::npos);
        }
        auto* checker = new Host::CheckerTex();
        passing->sub = checker;
        {
            // A new wrapper is made after the sub-map was set. Now the Checker's element stands
            // directly in the slot and the passing map leaves no element of its own.
            MaxMap map(params, nullptr, mix, 0);
            EXPECT_NE(exported(map).find("<a><map class=\"Mix\" originalMapClass=\"Checker\">"), std::string::npos);
        }
        mix->MaybeAutoDelete();
        checker->MaybeAutoDelete();
    }
}

using MakeExportable = Host::Texmap* (*)(bool);

MakeExportable exportableFactory() {
    // RTLD_NOW reports unresolved symbols at once, through dlerror. RTLD_LOCAL keeps the module's
    // symbols out of the lookup of others, so the export has to find the map's writer without
    // sharing symbols. The result is null if the module or the function is not found, and the
    // caller has to check it.
    void* module = dlopen(VELMIX_EXPORTABLE_TEST_MAP, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    // Stays loaded: its maps' code must outlive them.
    return module ? reinterpret_cast<MakeExportable>(dlsym(module, "VelmixMakeExportableTestMap")) : nullptr;
}

TEST_F(MaxMapExportTest, MapsOfAnotherModuleWriteThemselvesInsideTheirOutputWrapper) {
    const MakeExportable make = exportableFactory();
    ASSERT_NE(make, nullptr);
    // The argument chooses the behaviour: false gives a map that can write itself, true one that
    // reports failure.
    Host::Texmap* texmap = make(false);
    auto* checker = new Host::CheckerTex();
    texmap->SetSubTexmap(0, checker);
    {
        // The flag has to reach the child: the Checker's coordinates carry a blur of 0, which the
        // same Checker exported with flags 0 does not write.
        MaxMap map(params, nullptr, texmap, UNFILTERED);
        // The map's own output (level 2) around it, the children through the exporter with the
        // export's flags (a blur of 0 for an unfiltered slot), no coordinates of its own.
        EXPECT_EQ(exported(map),
                  "<map class=\"ToneMap\"><multiplier>2 2 2</multiplier><child><map class=\"Mix\" "
                  "originalMapClass=\"ExportableTestMap\"><operation>mix</operation><amountB>0.25</amountB><a>"
                  "<map class=\"Mix\" originalMapClass=\"Checker\"><operation>mix</operation><amountB>"
                  "<map class=\"checker\"><size>1</size></map></amountB><a><map class=\"Solid\">0 0 0</map></a><b>"
                  "<map class=\"Solid\">1 1 1</map></b><uvMap><mapChannel>1</mapChannel><blur>0</blur><mode>uvw</mode>"
                  "<enviroMode>screen</enviroMode><wrapModeU>Repeat</wrapModeU><wrapModeV>Repeat</wrapModeV>"
                  "<enviroRotate>-90</enviroRotate><useRealWorldScale>0</useRealWorldScale></uvMap></map></a><b>"
                  "<map class=\"Solid\">0 0 1</map></b></map></child></map>");
        // Written twice, the same.
        EXPECT_EQ(exported(map), exported(map));
    }
    texmap->MaybeAutoDelete();

    // One that cannot express itself: red inside its wrapper, and the error.
    Host::Texmap* failing = make(true);
    const std::size_t before = logged("Cannot export map: ExportableTestMap").size();
    {
        MaxMap map(params, nullptr, failing, 0);
        // Only the inner element is replaced by red. The tone map around it stays, as the export
        // writes the map's output whether or not the map could write itself.
        EXPECT_EQ(exported(map),
                  "<map class=\"ToneMap\"><multiplier>2 2 2</multiplier><child><map class=\"Solid\">1 0 0</map></child>"
                  "</map>");
    }
    EXPECT_EQ(logged("Cannot export map: ExportableTestMap").size(), before + 1);
    failing->MaybeAutoDelete();
}

} // namespace
} // namespace Velmix
