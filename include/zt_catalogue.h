/*
 * The message catalogue: every id the module reports, the arguments it
 * passes with it and the host's readable text.  The module and the host
 * share this one table; the module's report helper checks each call against
 * the signature at compile time, the host reads the arguments by it.
 *
 * Signature letters, one per argument in order:
 *   i  32-bit integer            l  64-bit integer          d  double
 *   t  text: i64 length in characters, then a const char16_t pointer
 *   z  NUL-terminated UTF-16 line (const char16_t pointer)
 * In the texts, %1 to %9 stand for the arguments in order.
 *
 * Add an id by adding one X(...) line; keep the table sorted by id.
 */
#ifndef ZT_CATALOGUE_H
#define ZT_CATALOGUE_H

/* Expands X(id, signature, text) once per message, so each includer defines X to build its own
   table. A signature has one letter per argument, and %1 to %9 in the text take them in order. For
   example, "tdd" for "Time for %1 components: %2 s real, %3 s CPU." reads a text as an int64
   length and a pointer, then two doubles. Because "t" takes two variadic values, the arguments
   passed with an id must follow its letters exactly. An empty signature means the message takes no
   arguments. The entries stay in ascending id order. */
#define ZT_CATALOGUE(X)                                                                        \
    X(0x803fc002u, "", u"Out of memory.")                                                      \
    X(0x803fc003u, "", u"Invalid handle, kind, identifier or buffer.")                         \
    X(0x803fc009u, "", u"No host task to wait on.")                                            \
    X(0x827fd006u, "", u"The master problem of the travelling salesman could not be built: out of memory.")\
    X(0x82fff002u, "z", u"%1")                                                                 \
    X(0x82fff007u, "", u"The problem has no feasible solution.")                               \
    X(0x82fff008u, "", u"The network flow is unbounded.")                                      \
    X(0x82fff009u, "t", u"The host leaves %1 empty, which the worker thread of cycle enumeration needs.")\
    X(0x82fff00au, "i", u"The worker thread of cycle enumeration could not be started (worker %1).")\
    X(0x82fff00bu, "ti", u"The host's %1 answered %2, which the wait on the worker thread cannot read: the worker was stopped.")\
    X(0x82fff00cu, "", u"The best tour reaches the lower bound.")                              \
    X(0x82fff00du, "d", u"Optimal tour found; length %1.")                                     \
    X(0x82fff0ccu, "tt", u"The graph was not prepared for %2: %1 was not requested.")          \
    X(0x82fff0cdu, "ii", u"The link from node %1 to node %2 could not be added.")              \
    X(0x82fff0d6u, "t", u"The graph is not directed with links at their tails, as %1 needs.")  \
    X(0x82fff0d7u, "t", u"The graph is not undirected, as %1 needs.")                          \
    X(0x82fff0dau, "", u"Stopped by the interrupt check.")                                     \
    X(0x82fff0f3u, "t", u"The graph allows self-loops, which %1 does not take.")               \
    X(0x82fff0f4u, "", u"The CPU time limit was reached by the tour heuristics.")              \
    X(0x82fff0f5u, "", u"The real time limit was reached by the tour heuristics.")             \
    X(0x82fff0f6u, "", u"The CPU time limit was reached.")                                     \
    X(0x82fff0f7u, "", u"The real time limit was reached.")                                    \
    X(0x82fff0f8u, "", u"A link weight is negative, which this method does not allow.")           \
    X(0x82fff0fau, "d", u"A link weight exceeds %1 in magnitude or is not a number.")          \
    X(0x82fff0fbu, "d", u"A second link weight exceeds %1 in magnitude or is not a number.")   \
    X(0x82fff0fcu, "d", u"A node weight (or supply lower bound) exceeds %1 in magnitude or is not a number.")\
    X(0x82fff0fdu, "d", u"A cost matrix entry is infinite, NaN or above %1 in magnitude.")     \
    X(0x82fff0feu, "d", u"A node supply upper bound exceeds %1 in magnitude or is not a number.")\
    X(0x82fff0ffu, "d", u"A link lower bound exceeds %1 in magnitude or is not a number.")     \
    X(0x82fff100u, "d", u"A link upper bound exceeds %1 in magnitude or is not a number.")     \
    X(0x82fff101u, "", u"A node weight is missing.")                                           \
    X(0x82fff102u, "", u"A link weight is missing.")                                           \
    X(0x82fff103u, "", u"A second link weight is missing.")                                    \
    X(0x82fff104u, "", u"A matrix value is missing.")                                          \
    X(0x82fff105u, "", u"The graph has a cycle of negative length.")                           \
    X(0x82fff21du, "", u"Union-find cannot compute the components of a directed graph.")       \
    X(0x82fff21eu, "tit", u"The %1 is %3: it has %2 component.")                               \
    X(0x82fff21fu, "tit", u"The %1 has %2 %3 components.")                                     \
    X(0x82fff220u, "ii", u"%1 biconnected component, %2 articulation points.")                 \
    X(0x82fff221u, "ii", u"%1 biconnected component, no articulation point.")                  \
    X(0x82fff222u, "ii", u"%1 biconnected components, %2 articulation point.")                 \
    X(0x82fff223u, "ii", u"%1 biconnected components, %2 articulation points.")                \
    X(0x82fff224u, "tt", u"Computing %1 components by %2.")                                    \
    X(0x82fff225u, "", u"Components solver started.")                                          \
    X(0x82fff226u, "", u"Biconnected components solver started.")                              \
    X(0x82fff227u, "tdd", u"Time for %1 components: %2 s real, %3 s CPU.")                     \
    X(0x82fff228u, "td", u"Memory for %1 components: %2 MiB.")                                 \
    X(0x82fff231u, "", u"The cycle count limit was reached.")                                  \
    X(0x82fff232u, "", u"Cycle enumeration started.")                                          \
    X(0x82fff233u, "dd", u"Cycle enumeration time: %1 s real, %2 s CPU.")                      \
    X(0x82fff234u, "", u"The graph has a cycle.")                                              \
    X(0x82fff235u, "", u"No cycle found.")                                                     \
    X(0x82fff236u, "l", u"%1 cycle found.")                                                    \
    X(0x82fff237u, "l", u"%1 cycles found.")                                                   \
    X(0x82fff238u, "", u"The maximum cycle length is below the minimum: no cycle can be kept.")\
    X(0x82fff239u, "", u"The minimum node-weight sum of a cycle exceeds the maximum: no cycle can be kept.")\
    X(0x82fff23au, "", u"The minimum link-weight sum of a cycle exceeds the maximum: no cycle can be kept.")\
    X(0x82fff25bu, "", u"Iteration  Objective  Primal infeasibility  Dual infeasibility  Seconds")\
    X(0x82fff25cu, "", u"---------  ---------  --------------------  ------------------  -------")\
    X(0x82fff25du, "", u"Component  Nodes  Arcs  Pivots  Seconds")                             \
    X(0x82fff25eu, "iilid", u"%1 %2 %3 %4 %5")                                                 \
    X(0x82fff25fu, "", u"A network column is free (both bounds infinite): no flow network is built.")\
    X(0x82fff260u, "", u"Minimum-cost network flow solver started.")                           \
    X(0x82fff261u, "d", u"Optimal flow found; objective %1.")                                  \
    X(0x82fff262u, "dd", u"Minimum-cost flow time: %1 s real, %2 s CPU.")                      \
    X(0x82fff263u, "", u"No linear-programming basis could be constructed from the flow.")     \
    X(0x82fff264u, "idddd", u"%1 %2 %3 %4 %5")                                                 \
    X(0x82fff265u, "", u"A link lower bound is infinite.")                                     \
    X(0x82fff266u, "", u"A node supply is unbounded both below and above.")                    \
    X(0x82fff267u, "", u"The flow is optimal within relaxed tolerances.")                      \
    X(0x82fff268u, "", u"The verification of the flow failed.")                                \
    X(0x82fff26du, "ididi", u"Network part: %1 rows (%2 percent), %3 columns (%4 percent), %5 component.")\
    X(0x82fff26eu, "ididi", u"Network part: %1 rows (%2 percent), %3 columns (%4 percent), %5 components.")\
    X(0x82fff26fu, "d", u"Network built from the linear program in %1 s.")                    \
    X(0x82fff270u, "d", u"Network solved in %1 s.")                                            \
    X(0x82fff271u, "d", u"Linear program solved as a network flow in %1 s.")                 \
    X(0x82fff274u, "iiil", u"Solving component %1 of %2: %3 nodes, %4 arcs.")                  \
    X(0x82fff282u, "ll", u"%1 eigenpairs were asked of a matrix of order %2.")                 \
    X(0x82fff283u, "", u"The eigen solver reached its work limit before all eigenpairs converged.")\
    X(0x82fff284u, "", u"Eigenvector centrality started.")                                     \
    X(0x82fff287u, "dd", u"Eigen solve time: %1 s real, %2 s CPU.")                            \
    X(0x82fff28au, "", u"The matrix is not symmetric.")                                        \
    X(0x82fff28bu, "ll", u"The matrix is not square: %1 columns, %2 rows.")                    \
    X(0x82fff28cu, "", u"The matrix arrays are missing or their row starts and row lengths disagree.")\
    X(0x82fff28du, "i", u"The eigen solver gave up before all eigenpairs converged (solver code %1).")\
    X(0x82fff295u, "i", u"Minimum cut: %1 cut found.")                                         \
    X(0x82fff296u, "i", u"Minimum cut: %1 cuts found.")                                        \
    X(0x82fff297u, "id", u"Cut %1: value %2.")                                                 \
    X(0x82fff298u, "", u"Minimum cut solver started.")                                         \
    X(0x82fff299u, "dd", u"Minimum cut time: %1 s real, %2 s CPU.")                            \
    X(0x82fff2e5u, "", u"Linear assignment started.")                                          \
    X(0x82fff2e6u, "i", u"Linear assignment rows: %1.")                                        \
    X(0x82fff2e7u, "i", u"Linear assignment columns: %1.")                                     \
    X(0x82fff2e8u, "l", u"Linear assignment real pairs: %1.")                                  \
    X(0x82fff2e9u, "i", u"%1 columns could be assigned only to absent or forbidden pairs.")    \
    X(0x82fff2eau, "i", u"%1 rows could be assigned only to absent or forbidden pairs.")       \
    X(0x82fff2ebu, "i", u"%1 column could be assigned only to an absent or forbidden pair.")   \
    X(0x82fff2ecu, "i", u"%1 row could be assigned only to an absent or forbidden pair.")      \
    X(0x82fff2edu, "d", u"Optimal assignment found; objective %1.")                            \
    X(0x82fff2eeu, "d", u"Assignment found with absent or forbidden pairs; real cost %1.")     \
    X(0x82fff2efu, "dd", u"Linear assignment time: %1 s real, %2 s CPU.")                      \
    X(0x82fff2f0u, "ii", u"Augmenting row reduction pass %2 over %1 free rows.")               \
    X(0x82fff2f1u, "i", u"Augmenting paths for %1 free rows.")                                 \
    X(0x82fff2f2u, "", u"    Rows   Percent   CPU seconds   Real seconds")                     \
    X(0x82fff2f3u, "iidd", u"%1 %2 %3 %4")                                                     \
    X(0x82fff2f4u, "", u"The graph is not one-way bipartite: a link ends at a node with links.")\
    X(0x82fff2f9u, "", u"Minimum spanning tree solver started.")                               \
    X(0x82fff2fau, "d", u"Minimum spanning tree total weight: %1.")                            \
    X(0x82fff2fbu, "dd", u"Minimum spanning tree time: %1 s real, %2 s CPU.")                  \
    X(0x82fff385u, "", u"Transitive closure started.")                                         \
    X(0x82fff386u, "dd", u"Transitive closure time: %1 s real, %2 s CPU.")                     \
    X(0x82fff399u, "", u"Core decomposition started.")                                         \
    X(0x82fff39au, "dd", u"Core decomposition time: %1 s real, %2 s CPU.")                     \
    X(0x82fff39bu, "", u"The core decomposition of an undirected graph takes mode 2 (by degree) only.")\
    X(0x82fff3adu, "", u"Maximal clique enumeration started.")                                 \
    X(0x82fff3aeu, "dd", u"Clique enumeration time: %1 s real, %2 s CPU.")                     \
    X(0x82fff3afu, "i", u"%1 maximal clique found.")                                           \
    X(0x82fff3b0u, "i", u"%1 maximal cliques found.")                                          \
    X(0x82fff3b2u, "", u"The clique count limit was reached.")                                 \
    X(0x82fff3c1u, "", u"Travelling salesman solver started.")                                 \
    X(0x82fff3c2u, "dd", u"Travelling salesman time: %1 s real, %2 s CPU.")                    \
    X(0x82fff3c3u, "ddd", u"Best heuristic tour: %1 (%2 s real, %3 s CPU).")                   \
    X(0x82fff3c4u, "dd", u"The heuristics found no tour (%1 s real, %2 s CPU).")               \
    X(0x82fff3c5u, "", u"The solution does not form a tour.")                                  \
    X(0x82fff3c6u, "", u"Neither the mixed-integer solver nor the tour heuristics are enabled.")\
    X(0x82fff3c7u, "il", u"Restart on the reduced graph: %1 nodes, %2 links.")                 \
    X(0x82fff3c8u, "il", u"Asymmetric tour solved on a symmetric graph of %1 nodes and %2 links.")\
    X(0x82fff3c9u, "d", u"The objective constant (option 301) is not a number below %1 in magnitude.")

#endif /* ZT_CATALOGUE_H */
