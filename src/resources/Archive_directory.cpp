// Reading an archive file's directory into nodes. The directory is outside
// input: each entry (its header and its terminated name) must lie inside the
// directory, no link may lead back to an entry it was reached from (a cycle),
// and an archive holds at most kMaxNodes entries. An entry reached through
// two links (a shared subtree) is read once per link, as a node of its own.
// Links are followed with an explicit stack, so a long chain cannot overflow
// the call stack; nodes come out in the order an entry, its children, its
// next sibling.
#include "resources/Archive.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kLinkBytes = 5;   // child link, next link, kind
constexpr size_t kFileBytes = 9;   // compressed, data offset, stored size
constexpr size_t kTrailerBytes = 4;

int32_t readI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t readI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

unsigned char folded(char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

int compareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int d = folded(*a) - folded(*b);
        if (d != 0 || *a == 0) return d;
    }
}

}  // namespace

bool Archive::readDirectory(VirtualFile& file, Record* record, const char** failure) {
    const int64_t fileSize = file.size();
    uint8_t trailer[kTrailerBytes] = {};
    int32_t offset = 0;
    if (fileSize >= static_cast<int64_t>(kTrailerBytes) && file.seek(-4, 2) == 0 &&
        file.read(trailer, 1, kTrailerBytes) == kTrailerBytes) {
        offset = readI32(trailer);
    }
    if (offset < 0 || offset >= fileSize) {
        *failure = "directory offset outside the file";
        return false;
    }
    std::vector<uint8_t> directory(static_cast<size_t>(fileSize - offset));
    if (file.seek(offset, 0) != 0 || file.read(directory.data(), 1, directory.size()) != directory.size()) {
        *failure = "directory cannot be read";
        return false;
    }
    if (!buildNodes(directory.data(), directory.size(), &record->nodes, failure)) return false;
    record->directoryOffset = offset;
    sortChildren(record);
    file.seek(0, 0);
    return true;
}

bool Archive::buildNodes(const uint8_t* directory, size_t size, std::vector<Node>* nodes, const char** failure) {
    // One frame per entry being built, as the recursive definition would
    // have it: the entry, then its child's subtree, then its next sibling's.
    // An entry reached by two links is built once per link (a shared
    // subtree); only an entry already on the frame stack is a cycle.
    enum class Step { kMakeNode, kFollowChild, kFollowNext, kDone };
    struct Frame {
        int64_t at;        // entry start in the directory
        int32_t parent;    // node whose first child this is, or -1
        int32_t previous;  // node whose next sibling this is, or -1
        int32_t node = -1;  // the node made for it, once made
        int16_t childLink = 0;
        int16_t nextLink = 0;
        Step step = Step::kMakeNode;
    };
    std::vector<Frame> stack;
    std::vector<bool> onPath(size, false);
    nodes->clear();
    stack.push_back(Frame{0, -1, -1});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.step == Step::kFollowChild) {
            frame.step = Step::kFollowNext;
            if (frame.childLink != 0) stack.push_back(Frame{frame.at + frame.childLink, frame.node, -1});
            continue;
        }
        if (frame.step == Step::kFollowNext) {
            frame.step = Step::kDone;
            if (frame.nextLink != 0) stack.push_back(Frame{frame.at + frame.nextLink, frame.parent, frame.node});
            continue;
        }
        if (frame.step == Step::kDone) {
            onPath[static_cast<size_t>(frame.at)] = false;
            stack.pop_back();
            continue;
        }
        if (frame.at < 0 || static_cast<uint64_t>(frame.at) + kLinkBytes > size) {
            *failure = "an entry lies outside the directory";
            return false;
        }
        const size_t at = static_cast<size_t>(frame.at);
        if (onPath[at]) {
            *failure = "a link cycle";
            return false;
        }
        if (nodes->size() == static_cast<size_t>(kMaxNodes)) {
            *failure = "more than 4096 entries";
            return false;
        }
        const uint8_t* p = directory + at;
        Node node{};
        node.kind = p[4];
        node.firstChild = -1;
        node.nextSibling = -1;
        size_t nameAt = at + kLinkBytes;
        if (node.kind == kFile) {
            if (size - at < kLinkBytes + kFileBytes) {
                *failure = "an entry lies outside the directory";
                return false;
            }
            node.compressed = p[5];
            node.dataOffset = readI32(p + 6);
            node.storedSize = readI32(p + 10);
            nameAt += kFileBytes;
        } else if (node.kind != kDirectory) {
            *failure = "an entry of unknown kind";
            return false;
        }
        const size_t room = std::min(size - nameAt, static_cast<size_t>(kMaxNameLength + 1));
        const void* end = std::memchr(directory + nameAt, 0, room);
        if (!end) {
            *failure = "a name without its terminator within 127 characters";
            return false;
        }
        std::memcpy(node.name, directory + nameAt, static_cast<size_t>(static_cast<const uint8_t*>(end) -
                                                                       (directory + nameAt)) + 1);
        const int32_t index = static_cast<int32_t>(nodes->size());
        if (frame.previous >= 0) {
            (*nodes)[static_cast<size_t>(frame.previous)].nextSibling = index;
        } else if (frame.parent >= 0) {
            (*nodes)[static_cast<size_t>(frame.parent)].firstChild = index;
        }
        nodes->push_back(node);
        onPath[at] = true;
        frame.node = index;
        frame.childLink = readI16(p);
        frame.nextLink = readI16(p + 2);
        frame.step = Step::kFollowChild;
    }
    return true;
}

void Archive::sortChildren(Record* record) {
    const std::vector<Node>& nodes = record->nodes;
    const size_t n = nodes.size();
    record->sortedChildren.clear();
    record->sortedChildren.reserve(n);
    record->childrenBegin.assign(n + 2, 0);
    // Group n is the top level: the chain from the first entry.
    for (size_t group = 0; group <= n; ++group) {
        const size_t begin = record->sortedChildren.size();
        record->childrenBegin[group] = static_cast<int32_t>(begin);
        int32_t child = group < n ? nodes[group].firstChild : (n ? 0 : -1);
        for (; child >= 0; child = nodes[static_cast<size_t>(child)].nextSibling) {
            record->sortedChildren.push_back(child);
        }
        std::stable_sort(record->sortedChildren.begin() + static_cast<ptrdiff_t>(begin), record->sortedChildren.end(),
                         [&](int32_t a, int32_t b) {
                             return compareFolded(nodes[static_cast<size_t>(a)].name,
                                                  nodes[static_cast<size_t>(b)].name) < 0;
                         });
    }
    record->childrenBegin[n + 1] = static_cast<int32_t>(record->sortedChildren.size());
}

int Archive::findChild(const Record& record, int group, const char* component) {
    auto first = record.sortedChildren.begin() + record.childrenBegin[static_cast<size_t>(group)];
    auto last = record.sortedChildren.begin() + record.childrenBegin[static_cast<size_t>(group) + 1];
    auto it = std::lower_bound(first, last, component, [&](int32_t node, const char* name) {
        return compareFolded(record.nodes[static_cast<size_t>(node)].name, name) < 0;
    });
    if (it == last || compareFolded(record.nodes[static_cast<size_t>(*it)].name, component) != 0) return -1;
    return *it;
}

void Archive::forEachFile(int index, const std::function<void(const std::string&, const Node&)>& visit) const {
    const std::vector<Node>& nodes = records[index].nodes;
    if (nodes.empty()) return;
    struct Step {
        int32_t node;
        std::string parent;
    };
    std::vector<Step> stack{{0, ""}};
    while (!stack.empty()) {
        const Step step = std::move(stack.back());
        stack.pop_back();
        const Node& node = nodes[static_cast<size_t>(step.node)];
        std::string path = step.parent.empty() ? node.name : step.parent + "/" + node.name;
        if (node.nextSibling >= 0) stack.push_back({node.nextSibling, step.parent});
        if (node.kind == kFile) {
            visit(path, node);
        } else if (node.firstChild >= 0) {
            stack.push_back({node.firstChild, std::move(path)});
        }
    }
}
