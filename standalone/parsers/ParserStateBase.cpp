#include "standalone/parsers/ParserStateBase.h"

#include "core/api/LogMessage.h"
#include "core/api/Logger.h"

#include "base/common/Exception.h"
#include "base/io/DirectoryVfs.h"
#include "base/io/SystemVfs.h"
#include "base/xml/XmlReaderNode.h"

#include <algorithm>

namespace Velmix {

const char16_t ParserStateBase::KIND_SCENE[] = u"XML-Scene";
const char16_t ParserStateBase::KIND_MTL[] = u"mtl-XML";
const char16_t ParserStateBase::KIND_OBJ[] = u"OBJ";
const char16_t ParserStateBase::KIND_MESH[] = u"VxGeo";

namespace {

String prefix(bool fatal) {
    return String(fatal ? u"Fatal error in " : u"Warning in ");
}

} // namespace

ParserStateBase::ParserStateBase(const String& kind, const FilePath& file, Abstract::Logger* log,
                                 SharedPtr<Io::Abstract::VirtualFileSystem> vfs)
    : kindName(kind), path(file), logger(log), fileSystem(std::move(vfs)) {}

void ParserStateBase::emit(bool isFatal, const String& text) const {
    if (isFatal) {
        throw Exception(text);
    }
    if (logger != nullptr) {
        logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE, text, String()));
    }
}

void ParserStateBase::report(bool isFatal, const String& message) const {
    emit(isFatal, prefix(isFatal) + kindName + u" file: '" + path.genericStr() + u"': " + message);
}

void ParserStateBase::reportLine(bool isFatal, const String& message, const String& line, int lineNumber) const {
    emit(isFatal, prefix(isFatal) + kindName + u" file: '" + path.genericStr() + u"' (line " + toString(lineNumber) +
                      u"): " + message + u"\nWhole line: " + line);
}

void ParserStateBase::fatal(const String& message) const {
    report(true, message);
    VELMIX_STOP();
}

void ParserStateBase::fatalNotWellFormed(const String& text) const {
    String where;
    if (Optional<XmlReaderNode::SyntaxError> error = XmlReaderNode::findSyntaxError(text)) {
        // A place in the text the reader added after the file's own is the end of the file's.
        if (trailingCharacters > 0) {
            XmlReaderNode::SyntaxError end{1, 1, String()};
            const int length = std::max(text.length() - trailingCharacters, 0);
            for (int i = 0; i < length; ++i) {
                if (text[i] == u'\n') {
                    ++end.line;
                    end.column = 1;
                } else if ((text[i] & 0xFC00) != 0xDC00) {
                    ++end.column;
                }
            }
            if (error->line > end.line || (error->line == end.line && error->column > end.column)) {
                error->line = end.line;
                error->column = end.column;
            }
        }
        const int column = error->line == 1 ? std::max(error->column - leadingColumns, 1) : error->column;
        where = u" (line " + toString(error->line) + u", column " + toString(column) + u": " + error->reason + u")";
    }
    fatal(u"Input XML is not well formed" + where);
}

FilePath ParserStateBase::resolve(const String& reference) const {
    return FilePath(path.parentDirectory()) / reference;
}

FilePath ParserStateBase::diskPath(const FilePath& file) const {
    if (!fileSystem || dynamic_cast<const Io::SystemVfs*>(fileSystem.get()) != nullptr) {
        return file;
    }
    if (const auto* folder = dynamic_cast<const Io::DirectoryVfs*>(fileSystem.get())) {
        return folder->root() / file;
    }
    return FilePath();
}

SharedPtr<Io::Abstract::VirtualFileSystem> ParserStateBase::files() const {
    if (!fileSystem) {
        return SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::SystemVfs>());
    }
    return fileSystem;
}

AutoPtr<Io::SeekableBinaryInputStream> ParserStateBase::openResolved(const FilePath& file) const {
    return files()->openForReading(file);
}

} // namespace Velmix
