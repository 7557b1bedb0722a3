// The network dump "networkinfo.txt" at trace level 5, through the host's
// file service: the descriptor, the records in order, and the silent
// failures (a refused open, a failing write).
#include "tests/support/mcf_fixture.h"

namespace mcftest {
namespace {

class McfDumpTest : public McfFixture {
protected:
    void SetUp() override {
        McfFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);
        slots().setJournal(inst, nullptr);  // the trace lines are not looked at
    }
};

// Node 0 with [3, 3], node 1 with [-3, -3] and one link of bounds [0, 5]
// and cost 2.
Net example() {
    Net net;
    net.n = 2;
    net.add(0, 1, 2.0, 0, 5);
    net.supply(0, 3);
    net.supply(1, -3);
    return net;
}

TEST_F(McfDumpTest, TraceLevelFiveWritesTheNetworkRecords) {
    const int64_t handles = host.liveHandles();
    setInt(ZT_OPT_TRACE_LEVEL, 5);
    const Outcome o = solve(example());
    EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    const auto streams = zthost::openedStreams(host);
    ASSERT_EQ(streams.size(), 1u);
    const zthost::StreamFile &f = streams[0];
    EXPECT_EQ(f.objectName, "ztrw_network");
    EXPECT_EQ(f.module, u"ztwriter");
    EXPECT_EQ(f.fileName, u"networkinfo.txt");
    EXPECT_EQ(f.number1, 1u);
    EXPECT_EQ(f.number2, 1000u);
    EXPECT_EQ(f.number3, 0u);
    EXPECT_EQ(f.flags, 0u);
    EXPECT_EQ(f.records,
              (std::vector<std::u16string>{u"2 1", u"0 3 3", u"1 -3 -3", u"0 0 1 0 5 2"}));
    EXPECT_EQ(f.writeFlags, std::vector<int32_t>(4, 1));
    EXPECT_TRUE(f.closed);
    EXPECT_TRUE(f.released);
    EXPECT_EQ(host.liveHandles(), handles);
}

TEST_F(McfDumpTest, BelowLevelFiveNothingIsOpened) {
    setInt(ZT_OPT_TRACE_LEVEL, 4);
    EXPECT_EQ(solve(example()).status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_TRUE(zthost::openedStreams(host).empty());
}

TEST_F(McfDumpTest, NodesWithoutArcsAndInfiniteBounds) {
    setInt(ZT_OPT_TRACE_LEVEL, 5);
    options()->noSplit = 1;  // isolated nodes would each be a component of their own
    Net net;
    net.n = 3;
    net.supply(0, 0, 1e20);  // no arcs: the tightening makes it [0, 1]
    solve(net);
    const auto streams = zthost::openedStreams(host);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].records,
              (std::vector<std::u16string>{u"3 0", u"0 0 1", u"1 0 0", u"2 0 0"}));
    // an uncapacitated link keeps an infinite upper end as it is
    Net open;
    open.n = 2;
    open.add(0, 1, 1.0);
    open.supply(0, 0, 1e20);
    open.supply(1, -1, -1);
    solve(open);
    const auto both = zthost::openedStreams(host);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].records[1], u"0 0 1e+20");
    EXPECT_EQ(both[1].records[3], u"0 0 1 0 1e+20 1");
}

TEST_F(McfDumpTest, FailuresOfTheFileServiceAreSilent) {
    setInt(ZT_OPT_TRACE_LEVEL, 5);
    zthost::setStreamFaults(host, zthost::StreamFaults{true, -1});
    Outcome o = solve(example());
    EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.objective, 6.0);
    EXPECT_TRUE(zthost::openedStreams(host).empty());

    const int64_t handles = host.liveHandles();
    zthost::setStreamFaults(host, zthost::StreamFaults{false, 2});
    o = solve(example());
    EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.objective, 6.0);
    const auto streams = zthost::openedStreams(host);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].records, (std::vector<std::u16string>{u"2 1"}));
    EXPECT_TRUE(streams[0].closed);
    EXPECT_TRUE(streams[0].released);
    EXPECT_EQ(host.liveHandles(), handles);
}

TEST_F(McfDumpTest, EveryComponentIsDumpedAtItsSetUp) {
    setInt(ZT_OPT_TRACE_LEVEL, 5);
    Net net;
    net.n = 4;
    net.add(0, 1, 1.0);
    net.add(2, 3, 1.0);
    net.supply(0, 1);
    net.supply(1, -1);
    EXPECT_EQ(solve(net).status, ZT_MCF_STATUS_OPTIMAL);
    const auto streams = zthost::openedStreams(host);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].records[0], u"2 1");
    EXPECT_EQ(streams[1].records[0], u"2 1");
}

}  // namespace
}  // namespace mcftest

namespace mcftest {
namespace {

// The stand-in's file service on its own: streams of another module are
// not opened, records keep their order, a closed stream takes no more.
TEST(HostStreamTest, OpensOnlyZtwriterAndKeepsRecordsInOrder) {
    zthost::Host host;
    ZtToolkit *tk = host.toolkit();
    struct File {
        const char16_t *name;
        uint64_t length;
        uint32_t first, pad0;
        uint64_t second;
        uint32_t third, pad1;
    } file{u"out.txt", 7, 4, 0, 99, 2, 0};
    struct Descriptor {
        const char16_t *module;
        uint64_t length;
        const File *file;
        uint64_t r0, r1;
    } other{u"ztreader", 8, &file, 0, 0}, writer{u"ztwriter", 8, &file, 0, 0};
    EXPECT_EQ(tk->OpenStream(tk, &other, 0, "x"), nullptr);
    ZtStream *s = tk->OpenStream(tk, &writer, 3, "named");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Write(s, u"one", 3, 1), 0u);
    EXPECT_EQ(s->Write(s, u"", 0, 0), 0u);
    EXPECT_EQ(s->Write(s, u"three", 5, 1), 0u);
    EXPECT_EQ(s->Close(s), 0u);
    EXPECT_EQ(s->Write(s, u"late", 4, 1), ZT_E_INVALID);
    EXPECT_EQ(s->Release(s), 0u);
    const auto streams = zthost::openedStreams(host);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].objectName, "named");
    EXPECT_EQ(streams[0].fileName, u"out.txt");
    EXPECT_EQ(streams[0].number1, 4u);
    EXPECT_EQ(streams[0].number2, 99u);
    EXPECT_EQ(streams[0].number3, 2u);
    EXPECT_EQ(streams[0].flags, 3u);
    EXPECT_EQ(streams[0].records, (std::vector<std::u16string>{u"one", u"", u"three"}));
    EXPECT_EQ(streams[0].writeFlags, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(host.liveHandles(), 0);
}

}  // namespace
}  // namespace mcftest
