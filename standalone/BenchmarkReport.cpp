#include "standalone/BenchmarkReport.h"

#include "base/common/Exception.h"
#include "base/common/Md5.h"
#include "base/common/Str.h"
#include "base/system/Registry.h"
#include "base/system/SystemInfo.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlWriterNode.h"

#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>

namespace Velmix::Benchmark {

namespace {

const String KEY(u"Software/VelmixRenderer/Benchmark");

String setting(const char16_t* name) {
    return WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, KEY, name).getOr(String());
}

/// The report's tree; an invalid node for text that is not XML (or is nested too deeply).
XmlReaderNode parse(const String& text) {
    try {
        return XmlReaderNode(text);
    } catch (const Exception&) {
        return XmlReaderNode(String(u"<"));
    }
}

/// The leading decimal digits of a value (stream extraction rules: 0 for none).
std::uint64_t unsignedOf(const String& text) {
    return std::strtoull(text.toUtf8().c_str(), nullptr, 10);
}

double doubleOf(const String& text) {
    std::istringstream in(text.toUtf8());
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    return in.fail() ? 0.0 : value;
}

} // namespace

Settings Settings::read() {
    Settings s;
    s.server = setting(u"Server");
    s.certificateFile = setting(u"CertificateFile");
    s.signatureKey = setting(u"SignatureKey");
    s.resultsPage = setting(u"ResultsPage");
    s.forumThread = setting(u"ForumThread");
    return s;
}

String reportToShare(const String& reportText) {
    const XmlReaderNode document = parse(reportText);
    if (document.isValid()) {
        // Rebuilt element by element from what may leave the machine.
        String out;
        document.enumerateChildren(wrapFunction<void(const XmlReaderNode&)>([&](const XmlReaderNode& top) {
            XmlWriterNode copy(top.getName(), top.getValue());
            top.enumerateAttributes(wrapFunction<void(const String&, const String&)>(
                [&](const String& name, const String& value) { copy.addAttribute(name, value); }));
            top.enumerateChildren(wrapFunction<void(const XmlReaderNode&)>([&](const XmlReaderNode& child) {
                const String name = child.getName().toLower();
                if (name == String(u"times") || name == String(u"stats")) {
                    copy.addTree(child);
                } else if (name == String(u"info")) {
                    XmlWriterNode& info = copy.addChild(child.getName(), child.getValue());
                    child.enumerateChildren(wrapFunction<void(const XmlReaderNode&)>([&](const XmlReaderNode& item) {
                        const String itemName = item.getName().toLower();
                        if (itemName != String(u"filename") && itemName != String(u"outputfile") &&
                            itemName != String(u"renderstamp")) {
                            info.addTree(item);
                        }
                    }));
                }
            }));
            out += copy.toString(true);
        }));
        return out;
    }
    String text = reportText;
    const int start = text.find(u"<scene");
    if (start == String::nPos) {
        return text;
    }
    const int end = text.find(u"</scene>", start);
    return text.substr(0, start) + (end == String::nPos ? String() : text.substr(end + 8));
}

String buildBenchmarkText(const String& reportText, double cpuSpeedGHz) {
    String processor = getCpuInfo();
    const SystemProcessorInformation info = getSystemProcessorInformation();
    if (info.processorPackages > 1) {
        processor += " (x" + toString(info.processorPackages) + ")";
    }
    return buildBenchmarkText(reportText, cpuSpeedGHz, processor);
}

String buildBenchmarkText(const String& reportText, double cpuSpeedGHz, const String& processor) {
    std::uint64_t passes = 0;
    double raysPerSecond = 0.0;
    std::uint64_t renderTime = 0;
    const XmlReaderNode document = parse(reportText);
    if (const XmlReaderNode* report = document.isValid() ? document.getChild(u"velmix_report") : nullptr) {
        if (const XmlReaderNode* stats = report->getChild(u"stats")) {
            for (const XmlReaderNode& stat : stats->getAllChildren(u"stat")) {
                String name;
                stat.tryGetAttribute(u"name", name);
                if (name.equalsIgnoreCase(u"passes")) {
                    passes = unsignedOf(stat.getValue());
                } else if (name.equalsIgnoreCase(u"rays_per_second")) {
                    raysPerSecond = doubleOf(stat.getValue());
                }
            }
        }
        if (const XmlReaderNode* times = report->getChild(u"times")) {
            for (const XmlReaderNode& time : times->getAllChildren(u"time")) {
                String name;
                time.tryGetAttribute(u"name", name);
                if (name.equalsIgnoreCase(u"render")) {
                    renderTime = unsignedOf(time.getValue());
                }
            }
        }
    }
    const std::uint64_t rays = raysPerSecond > 0.0 && raysPerSecond < 1.8e19 ? std::uint64_t(raysPerSecond) : 0;
    return String(NAME) + " Finished\nPLX Scene " + Str::getFormatted(passes) + " passes\n" + processor +
           "\n Real CPU Frequency [GHz]: " +
           (cpuSpeedGHz > 0.0 ? Str::getFormatted(cpuSpeedGHz, 2) : String(u"Undetected")) + "\nRender Time: " +
           Str::getTime(int(std::int32_t(renderTime)), u':', 0) + ", Rays/sec: " + Str::getFormatted(rays);
}

FormFields submissionFields(const String& reportText, double cpuSpeedGHz, const String& nickname, const String& email,
                            const String& signatureKey) {
    String stats = reportText;
    for (int i = 0; i < stats.length(); ++i) {
        if (stats[i] > 127) {
            stats[i] = u' ';
        }
    }
    const std::string signed_ = (stats + signatureKey).toUtf8();
    const String signature = getMd5Ascii(reinterpret_cast<const std::uint8_t*>(signed_.data()), int(signed_.size()));
    std::ostringstream speed;
    speed.imbue(std::locale::classic());
    speed << cpuSpeedGHz;
    return FormFields{{u"stats", stats},
                      {u"signature", signature},
                      {u"benchName", nickname},
                      {u"benchEmail", email},
                      {u"benchCpuSpeedGHz", String::fromUtf8(speed.str())}};
}

Optional<String> submissionUnavailable(const Settings& settings) {
    if (settings.server.isEmpty()) {
        return String(u"No benchmark server is set (registry value Server under "
                      u"Software/VelmixRenderer/Benchmark): nothing was sent.");
    }
    return {};
}

Outcome submit(const Settings& settings, const String& reportText, double cpuSpeedGHz, const String& nickname,
               const String& email) {
    if (const Optional<String> reason = submissionUnavailable(settings)) {
        return Outcome{false, reason.get()};
    }
    HttpsOptions options;
    options.certificateFile = settings.certificateFile;
    const String reply = httpsPostRequest(settings.server, SUBMISSION_PATH,
                                          submissionFields(reportText, cpuSpeedGHz, nickname, email, settings.signatureKey),
                                          options);
    return Outcome{reply.equalsIgnoreCase(u"ok"), reply};
}

} // namespace Velmix::Benchmark
