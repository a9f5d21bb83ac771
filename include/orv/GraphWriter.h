// orv/GraphWriter.h - the observation graph as a picture, in Graphviz's DOT language
//
// When a dependent is told too often or not at all, the graph says why: what observes what,
// at which depth, what is waiting to be served and which lazy objects are out of date.
// writeGraph() writes the part of the graph reachable from some starting nodes:
//
//     std::ofstream file("sheet.dot");
//     orv::writeGraph(file, {{price, "price"}, {total, "total"}});
//
//     $ dot -Tsvg sheet.dot -o sheet.svg
//
// Each node is written once, with its class name, its depth, and for an observer its number
// of pending events; a lazy object says whether it is out of date. Edges go from observable
// to observer. Observables are ellipses and observers boxes, a lazy object's box is rounded
// and dashed while it is out of date, and an observer with pending events is drawn bold.
// Values, computed values and effects (orv/Value.h, orv/Computed.h, orv/Effect.h) are given
// as they are; an edge goes from each to what read it in its last run, and to its observers,
// and their classes are written short (`Computed<std::string>`).
//
// A large graph reads better by depth: GraphLayout::ByDepth draws it from left to right, a
// frame for each depth, and a depth of many nodes as one grid of cells, so that a sheet of a
// thousand cells is about as wide as it is tall:
//
//     orv::GraphOptions options;
//     options.layout = orv::GraphLayout::ByDepth;
//     orv::writeGraph(file, cells, options);

#ifndef ORV_GRAPHWRITER_H
#define ORV_GRAPHWRITER_H

#if !defined(__cpp_rtti) && !defined(__GXX_RTTI) && !defined(_CPPRTTI)
#error "orv_util needs run-time type information (compile without -fno-rtti)"
#endif

#include <orv/Export.h>
#include <orv/TypedNode.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace orv {

class GraphNode;
class LazyObject;
class Observable;
class Observer;

/// Where writeGraph() asks dot to place the nodes.
enum class GraphLayout : std::uint8_t {
    /// Where the edges put them, from the top down: the text of a small graph is shortest so.
    Free,
    /// In columns by depth, from left to right, each depth framed and named ("depth 2"); a
    /// depth of many nodes is drawn as a grid of them (GraphOptions::gridFrom), so that a
    /// sheet of a thousand cells makes a picture about as wide as it is tall.
    ByDepth,
};

/// How writeGraph() walks, names and places the graph.
struct GraphOptions {
    /// Also follow each observer's observables, so that every node connected to the
    /// starting nodes is written, not only what lies downstream of them.
    bool followObservables = false;

    /// Follow each observable's observers (what lies downstream). With this false and
    /// followObservables true, only what lies upstream of the starting nodes is written.
    bool followObservers = true;

    /// Write only the nodes at most this many edges away from a starting node (0: no limit),
    /// and the edges between them: a part of a large graph.
    std::size_t maxDistance = 0;

    /// Name the nodes by their objects' addresses instead of n0, n1, ... in the order in
    /// which they are found.
    bool addressNames = false;

    /// Where the nodes are placed: as the edges put them (the default), or by depth.
    GraphLayout layout = GraphLayout::Free;

    /// With GraphLayout::ByDepth, a depth of at least this many nodes is drawn as one grid
    /// (0: never): a table whose cells are the depth's nodes in the order found, each with its
    /// label, rounded for a lazy object or a computed value, dashed while out of date and
    /// with a thick border while events are pending. Edges start and end at the cells, and
    /// those of a grid are drawn pale, so that the cells stay legible under them.
    std::size_t gridFrom = 32;

    /// The cells in a row of a grid (0: as many as make it about as wide as it is tall); a
    /// sheet's number of columns draws its inputs as the sheet shows them.
    std::size_t gridColumns = 0;
};

/// Writes the observation graph reachable from `start` to `out`, as one DOT digraph.
///
/// The walk starts from the nodes of `start`, in their order, and follows every observable's
/// observers (a lazy object is both); with `options.followObservables` it also goes up to
/// each observer's observables. Every node found is written once, in the order found, then
/// every edge between the nodes written, each observable's in the order of attachment. The
/// same graph gives the same text, unless the nodes are named by address.
///
/// A node's label has one line per item, in this order: the caller's label, if not empty (it
/// may span lines of its own); the class name, as the run-time type record gives it,
/// demangled where the platform can; "depth N", the node's depth in the graph (0 for an
/// observable whose depth was not set, one more than its deepest observable for an observer);
/// for an observer, "pending N", the number of events waiting for its next update; and for
/// a lazy object "out of date" or "up to date". Labels are taken as UTF-8 and written as
/// they are, so that dot draws them so; only what the DOT language would read otherwise is
/// escaped: quotes and backslashes, line feeds (written as `\n`), `&` (written as `&amp;`, so
/// that `x &lt; y` is drawn as written), and the NUL byte, which dot refuses in a file and
/// which is drawn as `\0`.
///
/// With GraphLayout::ByDepth in `options.layout`, the picture runs from left to right by
/// depth: the nodes of each depth are written inside a frame of their own (a cluster
/// labelled "depth N", in increasing order of depth) and placed side by side; a depth of at
/// least `options.gridFrom` nodes is written as one node named `depthN`, a table whose cells
/// are its nodes with their labels (cell `pK` for the K-th node found), and the edges meet
/// those cells. The nodes and edges are the same in either layout.
///
/// The graph is only read: nothing is changed, nothing is delivered, and no function of the
/// application's classes is called (the class names come from the run-time type records).
/// The cost is linear in the nodes and links visited, and the walk needs no stack depth of
/// its own, however deep the graph. The text is written unformatted, whatever the stream's
/// flags and width. Throws what writing to `out` throws, and std::bad_alloc.
ORV_EXPORT void writeGraph(std::ostream& out, const std::vector<GraphNode>& start,
                           const GraphOptions& options = {});

/// A starting node of writeGraph(): an observable, an observer or a lazy object, with an
/// optional label of the caller's.
///
/// It refers to the object, which must outlive it. A class that derives from both Observable
/// and Observer (other than through LazyObject) is given as either of them.
class ORV_EXPORT GraphNode {
public:
    /// The observable `node`, written with `label` above its class name (if not empty).
    // NOLINTNEXTLINE(google-explicit-constructor): a node is given as the object itself
    GraphNode(const Observable& node, std::string label = {});

    /// The observer `node`, written with `label` above its class name (if not empty).
    // NOLINTNEXTLINE(google-explicit-constructor): a node is given as the object itself
    GraphNode(const Observer& node, std::string label = {});

    /// The lazy object `node`, written with `label` above its class name (if not empty).
    // NOLINTNEXTLINE(google-explicit-constructor): a node is given as the object itself
    GraphNode(const LazyObject& node, std::string label = {});

    /// The value, computed value or effect `node`, written with `label` above its class name.
    template <class Typed, class = std::enable_if_t<std::is_base_of_v<TypedNode, Typed>>>
    // NOLINTNEXTLINE(google-explicit-constructor): a node is given as the object itself
    GraphNode(const Typed& node, std::string nodeLabel = {})
            : GraphNode(static_cast<const TypedNode&>(node), typeid(Typed), std::move(nodeLabel))
    {}

private:
    GraphNode(const TypedNode& node, const std::type_info& type, std::string nodeLabel);

    friend void writeGraph(std::ostream& out, const std::vector<GraphNode>& start,
                           const GraphOptions& options);

    const Observable* observable = nullptr;  // one of the three is set
    const Observer* observer = nullptr;
    const TypedNode* typed = nullptr;
    const std::type_info* typedType = nullptr;
    std::string label;
};

}  // namespace orv

#endif  // ORV_GRAPHWRITER_H
