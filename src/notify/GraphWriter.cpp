// GraphWriter.cpp - the observation graph in Graphviz's DOT language

#include <orv/GraphWriter.h>

#include "../core/TypeName.h"
#include "../typed/Engine.h"
#include "GraphAccess.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv {

using detail::GraphAccess;
using detail::TypedEngine;

GraphNode::GraphNode(const Observable& node, std::string nodeLabel)
        : observable(&node), label(std::move(nodeLabel))
{}

GraphNode::GraphNode(const Observer& node, std::string nodeLabel)
        : observer(&node), label(std::move(nodeLabel))
{}

GraphNode::GraphNode(const LazyObject& node, std::string nodeLabel)
        : observable(&GraphAccess::observableOf(node)), label(std::move(nodeLabel))
{}

GraphNode::GraphNode(const TypedNode& node, const std::type_info& type, std::string nodeLabel)
        : typed(&node), typedType(&type), label(std::move(nodeLabel))
{}

namespace {

// A node of the observation graph (its parts), or a typed node (`typed`, with its class when
// known).
struct FoundNode {
    GraphAccess::Parts parts;
    const std::string* label;  // the caller's, or null
    const TypedNode* typed;
    const std::type_info* type;
};

// The nodes in the order found, each once, and where each one is in that order.
class Walk {
public:
    template <class Part>
    void visit(const Part& part, const std::string* label = nullptr, std::size_t distance = 0)
    {
        if constexpr (std::is_same_v<Part, Observable>) {
            // An observable that stands in for a typed node is that node.
            if (const TypedNode* node = TypedEngine::nodeOfBridge(part)) {
                visitTyped(*node, nullptr, distance);
                return;
            }
        }
        if (index.emplace(&GraphAccess::nodeOf(part), nodes.size()).second) {
            nodes.push_back({GraphAccess::partsOf(part), label, nullptr, nullptr});
            distances.push_back(distance);
        }
    }

    void visitTyped(const TypedNode& node, const std::type_info* type, std::size_t distance = 0,
                    const std::string* label = nullptr)
    {
        const auto found = index.emplace(&node, nodes.size());
        if (found.second) {
            nodes.push_back({GraphAccess::Parts{}, label, &node, type});
            distances.push_back(distance);
        } else if (label || type) {
            FoundNode& known = nodes[found.first->second];
            if (label)
                known.label = label;
            if (type)
                known.type = type;
        }
    }

    // Breadth first from the starting nodes: a queue of the nodes found, read in order, each
    // at its distance from the nearest starting node.
    void run(const GraphOptions& options)
    {
        distances.resize(nodes.size(), 0);  // the starting nodes
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const FoundNode found = nodes[i];  // `nodes` grows below
            if (options.maxDistance != 0 && distances[i] >= options.maxDistance)
                continue;
            const std::size_t next = distances[i] + 1;
            const auto typedAt = [this, next](const TypedNode& n) { visitTyped(n, nullptr, next); };
            const auto observerAt = [this, next](const Observer& o) { visit(o, nullptr, next); };
            const auto observableAt = [this, next](const Observable& o) {
                visit(o, nullptr, next);
            };
            if (const TypedNode* node = found.typed) {
                if (options.followObservers) {
                    TypedEngine::forEachReader(*node, typedAt);
                    if (const Observable* bridge = TypedEngine::bridgeOf(*node))
                        GraphAccess::forEachObserver(*bridge, observerAt);
                }
                if (options.followObservables)
                    TypedEngine::forEachInput(*node, typedAt);
                continue;
            }
            const GraphAccess::Parts parts = found.parts;
            if (options.followObservers && parts.observable)
                GraphAccess::forEachObserver(*parts.observable, observerAt);
            if (options.followObservables && parts.observer)
                GraphAccess::forEachObservable(*parts.observer, observableAt);
        }
    }

    // Where a node is in the order found; the number of nodes when it was not found.
    std::size_t find(const Observer& observer) const
    {
        const auto found = index.find(&GraphAccess::nodeOf(observer));
        return found == index.end() ? nodes.size() : found->second;
    }
    std::size_t find(const TypedNode& node) const
    {
        const auto found = index.find(&node);
        return found == index.end() ? nodes.size() : found->second;
    }

    std::vector<FoundNode> nodes;

private:
    std::vector<std::size_t> distances;  // of each node found, from the nearest starting node
    std::unordered_map<const void*, std::size_t> index;
};

// Writes lines to the stream unformatted, a block at a time.
class DotText {
public:
    explicit DotText(std::ostream& stream) : out(stream) {}
    DotText(const DotText&) = delete;
    DotText& operator=(const DotText&) = delete;
    ~DotText() = default;

    DotText& operator<<(const std::string& text)
    {
        buffer += text;
        return *this;
    }
    DotText& operator<<(const char* text)
    {
        buffer += text;
        return *this;
    }
    // A quoted DOT string drawn as `text`: backslashes and quotes are escaped, line feeds
    // become \n, an ampersand becomes &amp; (dot reads entities in labels), and a NUL byte,
    // which dot refuses in a file, is drawn as \0.
    DotText& quoted(const std::string& text)
    {
        buffer += '"';
        for (const char c : text) {
            switch (c) {
            case '"':
            case '\\':
                buffer += '\\';
                buffer += c;
                break;
            case '\n':
                buffer += "\\n";
                break;
            case '&':
                buffer += "&amp;";
                break;
            case '\0':
                buffer += "\\\\0";
                break;
            default:
                buffer += c;
            }
        }
        buffer += '"';
        return *this;
    }

    void endLine()
    {
        buffer += '\n';
        if (buffer.size() >= 16384)
            flush();
    }

    void flush()
    {
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
    }

private:
    std::ostream& out;
    std::string buffer;
};

std::string nameOf(const FoundNode& node, std::size_t position, bool addressNames)
{
    if (!addressNames)
        return "n" + std::to_string(position);
    char digits[2 + 2 * sizeof(std::uintptr_t)] = {'0', 'x'};
    const auto address = node.typed ? reinterpret_cast<std::uintptr_t>(node.typed)
                                    : reinterpret_cast<std::uintptr_t>(node.parts.object);
    const auto result = std::to_chars(digits + 2, digits + sizeof digits, address, 16);
    return '"' + std::string(digits, result.ptr) + '"';
}

// The lines of a node's label: the caller's label, the class, the depth, and what applies of
// the pending count and the out-of-date flag.
std::string labelOf(const FoundNode& node, const std::string& className)
{
    const GraphAccess::Parts& parts = node.parts;
    std::string text = node.label && !node.label->empty() ? *node.label + '\n' : std::string();
    text += className;
    if (node.typed) {
        text += "\ndepth " + std::to_string(node.typed->depth());
        if (!TypedEngine::isValue(*node.typed))
            text += TypedEngine::upToDate(*node.typed) ? "\nup to date" : "\nout of date";
        return text;
    }
    text += "\ndepth " + std::to_string(parts.node->depth());
    if (parts.observer)
        text += "\npending " + std::to_string(GraphAccess::pendingCount(*parts.observer));
    if (parts.lazy)
        text += GraphAccess::outOfDate(*parts.lazy) ? "\nout of date" : "\nup to date";
    return text;
}

// An observer with events waiting for its next update.
bool hasPending(const FoundNode& node)
{
    return !node.typed && node.parts.observer &&
           GraphAccess::pendingCount(*node.parts.observer) != 0;
}

// Rounded for a lazy object or a computed value, dashed while it is out of date, and, with
// `bold`, bold while events are pending.
std::string styleOf(const FoundNode& node, bool bold = true)
{
    std::string style;
    const auto add = [&style](const char* word) {
        if (!style.empty())
            style += ',';
        style += word;
    };
    if (node.typed) {
        if (!TypedEngine::isValue(*node.typed)) {
            add("rounded");
            if (!TypedEngine::upToDate(*node.typed))
                add("dashed");
        }
        return style;
    }
    const GraphAccess::Parts& parts = node.parts;
    if (parts.lazy)
        add("rounded");
    if (parts.lazy && GraphAccess::outOfDate(*parts.lazy))
        add("dashed");
    if (bold && hasPending(node))
        add("bold");
    return style;
}

// Replaces every `from` in `text` by `to`.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// The class of a typed node, short, as a reader would write it, however the compiler spells
// it: `Computed<std::string>`, without the namespace, the default equality or the standard
// library's inner names. A value met only through what reads it is a `Value`.
std::string typedName(const std::type_info* type)
{
    if (!type)
        return "Value";
    std::string name = detail::readableTypeName(*type);
    replaceAll(name, ", orv::DefaultEquality>", ">");
    for (const char* spelling : {"std::__cxx11::basic_string<char, std::char_traits<char>, "
                                 "std::allocator<char> >",
                                 "std::__1::basic_string<char, std::__1::char_traits<char>, "
                                 "std::__1::allocator<char> >",
                                 "std::basic_string<char, std::char_traits<char>, "
                                 "std::allocator<char> >"})
        replaceAll(name, spelling, "std::string");
    replaceAll(name, "std::__cxx11::", "std::");
    replaceAll(name, "std::__1::", "std::");
    if (name.rfind("orv::", 0) == 0)
        name.erase(0, 5);
    return name;
}

// The text of a cell of a grid, in dot's HTML-like labels: markup characters as entities,
// line feeds as line breaks, and a NUL byte drawn as \0, as in a quoted label.
std::string cellText(const std::string& text)
{
    std::string cell;
    for (const char c : text) {
        switch (c) {
        case '&':
            cell += "&amp;";
            break;
        case '<':
            cell += "&lt;";
            break;
        case '>':
            cell += "&gt;";
            break;
        case '"':
            cell += "&quot;";
            break;
        case '\n':
            cell += "<br/>";
            break;
        case '\0':
            cell += "\\0";
            break;
        default:
            cell += c;
        }
    }
    return cell;
}

// The cells in a row of a grid of `count` cells: as asked, or about as many as make a square
// of cells twice as wide as they are tall (a label of three lines or more is about so).
std::size_t gridColumnsFor(std::size_t count, std::size_t asked)
{
    if (asked != 0)
        return asked;
    std::size_t columns = 1;
    while (2 * columns * columns < count)
        ++columns;
    return columns;
}

// What a node's lines need to know: its label and the names it is drawn under.
class NodeText {
public:
    NodeText(const Walk& found, const GraphOptions& options) : walk(found)
    {
        names.reserve(walk.nodes.size());
        for (std::size_t i = 0; i < walk.nodes.size(); ++i)
            names.push_back(nameOf(walk.nodes[i], i, options.addressNames));
        ends = names;
        inGrid.assign(walk.nodes.size(), false);
    }

    std::string label(std::size_t i)
    {
        const FoundNode& node = walk.nodes[i];
        const std::type_info* type =
            node.typed ? (node.type ? node.type : TypedEngine::typeOf(*node.typed))
                       : node.parts.type;
        auto className = classNames.find(type);
        if (className == classNames.end())
            className =
                classNames
                    .emplace(type, node.typed ? typedName(type) : detail::readableTypeName(*type))
                    .first;
        return labelOf(node, className->second);
    }

    // The node's depth in the graph.
    std::uint32_t depth(std::size_t i) const
    {
        const FoundNode& node = walk.nodes[i];
        return node.typed ? node.typed->depth() : node.parts.node->depth();
    }

    const Walk& walk;
    std::vector<std::string> names;  // of the nodes
    std::vector<std::string> ends;   // where edges meet them: the node, or its cell
    std::vector<bool> inGrid;

private:
    std::unordered_map<const std::type_info*, std::string> classNames;
};

// One node's line: its name, label, shape and style.
void writeNode(DotText& dot, NodeText& text, std::size_t i, const char* indent)
{
    const FoundNode& node = text.walk.nodes[i];
    dot << indent << text.names[i] << " [label=";
    dot.quoted(text.label(i));
    if (node.typed ? TypedEngine::isValue(*node.typed) : !node.parts.observer)
        dot << ", shape=ellipse";
    const std::string style = styleOf(node);
    if (!style.empty())
        dot << ", style=\"" << style << "\"";
    dot << "];";
    dot.endLine();
}

// The nodes of one depth as one node `name`, a table of cells, row by row; edges meet the
// cells through their ports.
void writeGrid(DotText& dot, NodeText& text, const std::vector<std::size_t>& members,
               const std::string& name, std::size_t columns)
{
    dot << "    " << name
        << " [shape=plain, label=<<table border=\"0\" cellborder=\"1\" "
           "cellspacing=\"2\">";
    dot.endLine();
    for (std::size_t first = 0; first < members.size(); first += columns) {
        dot << "      <tr>";
        for (std::size_t k = first; k < members.size() && k < first + columns; ++k) {
            const std::size_t i = members[k];
            const std::string port = "p" + std::to_string(i);
            const FoundNode& node = text.walk.nodes[i];
            const std::string style = styleOf(node, false);
            dot << "<td port=\"" << port << "\"";
            if (!style.empty())
                dot << " style=\"" << style << "\"";
            if (hasPending(node))
                dot << " border=\"2\"";  // a table cell's bold
            dot << ">" << cellText(text.label(i)) << "</td>";
            std::string& end = text.ends[i];
            end = name;
            end += ':';
            end += port;
            text.inGrid[i] = true;
        }
        dot << "</tr>";
        dot.endLine();
    }
    dot << "    </table>>];";
    dot.endLine();
}

// The nodes by depth, left to right: a frame for each depth, its nodes in one column, or in
// a grid when they are many.
void writeByDepth(DotText& dot, NodeText& text, const GraphOptions& options)
{
    std::map<std::uint32_t, std::vector<std::size_t>> depths;
    for (std::size_t i = 0; i < text.walk.nodes.size(); ++i)
        depths[text.depth(i)].push_back(i);
    for (const auto& [depth, members] : depths) {
        const std::string number = std::to_string(depth);
        dot << "  subgraph cluster_depth" << number << " {";
        dot.endLine();
        dot << "    label=\"depth " << number << "\";";
        dot.endLine();
        dot << "    style=dashed;";
        dot.endLine();
        dot << "    color=gray;";
        dot.endLine();
        if (options.gridFrom != 0 && members.size() >= options.gridFrom) {
            writeGrid(dot, text, members, "depth" + number,
                      gridColumnsFor(members.size(), options.gridColumns));
        } else {
            for (const std::size_t i : members)
                writeNode(dot, text, i, "    ");
            dot << "    { rank=same;";
            for (const std::size_t i : members)
                dot << " " << text.names[i] << ";";
            dot << " }";
            dot.endLine();
        }
        dot << "  }";
        dot.endLine();
    }
}

}  // namespace

void writeGraph(std::ostream& out, const std::vector<GraphNode>& start, const GraphOptions& options)
{
    Walk walk;
    for (const GraphNode& node : start) {
        if (node.observable)
            walk.visit(*node.observable, &node.label);
        else if (node.observer)
            walk.visit(*node.observer, &node.label);
        else if (node.typed)
            walk.visitTyped(*node.typed, node.typedType, 0, &node.label);
    }
    walk.run(options);

    NodeText text(walk, options);
    const bool byDepth = options.layout == GraphLayout::ByDepth;
    DotText dot(out);
    dot << "digraph observation {";
    dot.endLine();
    if (byDepth) {
        dot << "  rankdir=LR;";
        dot.endLine();
        dot << "  newrank=true;";
        dot.endLine();
    }
    dot << "  node [shape=box];";
    dot.endLine();
    if (byDepth) {
        writeByDepth(dot, text, options);
    } else {
        for (std::size_t i = 0; i < walk.nodes.size(); ++i)
            writeNode(dot, text, i, "  ");
    }
    for (std::size_t i = 0; i < walk.nodes.size(); ++i) {
        // (An edge to a node left out, past the distance asked for, is left out too.)
        const auto edgeTo = [&](std::size_t to) {
            if (to == walk.nodes.size())
                return;
            dot << "  " << text.ends[i] << " -> " << text.ends[to];
            if (text.inGrid[i] || text.inGrid[to])
                dot << " [color=\"#00000040\"]";
            dot << ";";
            dot.endLine();
        };
        const auto observerEdge = [&](const Observer& observer) { edgeTo(walk.find(observer)); };
        if (const TypedNode* node = walk.nodes[i].typed) {
            TypedEngine::forEachReader(*node,
                                       [&](const TypedNode& reader) { edgeTo(walk.find(reader)); });
            if (const Observable* bridge = TypedEngine::bridgeOf(*node))
                GraphAccess::forEachObserver(*bridge, observerEdge);
            continue;
        }
        const GraphAccess::Parts& parts = walk.nodes[i].parts;
        if (parts.observable)
            GraphAccess::forEachObserver(*parts.observable, observerEdge);
    }
    dot << "}";
    dot.endLine();
    dot.flush();
}

}  // namespace orv
