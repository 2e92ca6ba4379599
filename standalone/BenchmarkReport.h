#pragma once
// The benchmark's result: the short text built from the scene report a benchmark render writes,
// and its submission to a leaderboard server by one HTTPS form post.
//
// The server, the certificates to trust for it, the key of the signature and the two web pages
// the dialogs open are settings of this machine, in the registry store under
// "Software/VelmixRenderer/Benchmark" (values "Server" as host[:port], "CertificateFile",
// "SignatureKey", "ResultsPage", "ForumThread"). Without a server nothing is sent anywhere.
//
// Thread rules: any thread; submit blocks for the whole exchange.

#include "base/common/Optional.h"
#include "base/common/String.h"
#include "base/system/HttpsRequest.h"

namespace Velmix::Benchmark {

/// The benchmark's name: the edition of its scene and workload, kept by every build so that
/// results stay comparable. The window, the dialogs and the result text name it so.
constexpr char16_t NAME[] = u"Velmix 1.3 Benchmark";

/// Where results go, read from the registry store.
struct Settings {
    /// host[:port] of the leaderboard server; empty: submission is off.
    String server;
    /// PEM certificates to trust for the server instead of the system's store (empty: the store).
    String certificateFile;
    /// Appended to the report before its digest; shared with the server, never shown or logged.
    String signatureKey;
    /// Opened after a successful submission when set (http or https).
    String resultsPage;
    /// The benchmark's discussion thread behind the result dialog's link.
    String forumThread;

    static Settings read();
};

/// The path the form goes to on the server.
constexpr char16_t SUBMISSION_PATH[] = u"/customer-zone/automatic";

/// The part of a report that is shown, copied and submitted: its "info" (without the scene's and
/// the output's file names and the render stamp), "times" and "stats". The scene's contents, the
/// settings and the host's XML may name local files and users and never leave the machine. A
/// report that does not parse loses the text from "<scene" to "</scene>" (or to its end).
String reportToShare(const String& reportText);

/// The seven-piece result text: title, passes, processor, measured speed ("Undetected" for 0),
/// render time and rays per second, read from the report (missing values count as 0).
String buildBenchmarkText(const String& reportText, double cpuSpeedGHz);
/// The result text with the processor named as given (tests).
String buildBenchmarkText(const String& reportText, double cpuSpeedGHz, const String& processor);

/// The form of a submission: "stats" (the report, every character above 127 as a blank),
/// "signature" (MD5 of stats + key), "benchName", "benchEmail", "benchCpuSpeedGHz".
FormFields submissionFields(const String& reportText, double cpuSpeedGHz, const String& nickname, const String& email,
                            const String& signatureKey);

struct Outcome {
    bool success = false;
    /// The server's reply, or the reason nothing was sent.
    String text;
};

/// Why nothing can be submitted with the settings (no server is set); empty when a submission
/// can be made.
Optional<String> submissionUnavailable(const Settings& settings);

/// Posts the result to the configured server; success when the reply is "ok" in any letter case.
/// Without a server nothing is sent and the outcome says why.
Outcome submit(const Settings& settings, const String& reportText, double cpuSpeedGHz, const String& nickname,
               const String& email);

} // namespace Velmix::Benchmark
