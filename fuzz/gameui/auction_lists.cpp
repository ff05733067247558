// Fuzzes the auction house: the greeting, the browse, owner and bidder
// lists, the command results and the two notices, between the scripts'
// reads, sorts, selections, bids and queries.

#include "ServicePanels.h"

namespace {

// A step's first byte modulo 8 picks one of these seven rows or, at 7, the script below: byte 9
// gives row 1, the browse list. Adding a row changes the modulus, and with it what existing inputs
// run.
const fuzzpanels::ROW kRows[] = {
    {595, CGAuctionHouse::OnAuctionHello},         {602, CGAuctionHouse::OnAuctionList},
    {603, CGAuctionHouse::OnOwnerAuctionList},     {611, CGAuctionHouse::OnBidderAuctionList},
    {601, CGAuctionHouse::OnAuctionCommandResult}, {604, CGAuctionHouse::OnBidderNotification},
    {605, CGAuctionHouse::OnOwnerNotification},
};

// Here a is 0 to 255 and b is -128 to 127. Lua's % takes the divisor's sign, so b = -1 picks
// sorts[8], 'x', and the index stays within 1 to 8.
const char kReads[] =
    "local a, b = ... local sorts = {'level', 'quality', 'bid', 'duration', 'buyout', 'status', 'name', 'x'} "
    "for _, t in ipairs({'list', 'owner', 'bidder', 'other'}) do GetNumAuctionItems(t) "
    "for i = 0, 52 do GetAuctionItemInfo(t, i) GetAuctionItemTimeLeft(t, i) end "
    "SortAuctionItems(t, sorts[a % 8 + 1]) IsAuctionSortReversed(t, sorts[b % 8 + 1]) "
    "SetSelectedAuctionItem(t, b) GetSelectedAuctionItem(t) end "
    "PlaceAuctionBid('list', a % 52, b * 97) CalculateAuctionDeposit(b * 120) GetAuctionSellItemInfo() "
    "QueryAuctionItems('x', a, b, a % 16, b % 12, a % 5, b, a, b) GetOwnerAuctionItems(b) "
    "GetBidderAuctionItems(a) StartAuction(a, b, 480) GetAuctionItemSubClasses(a % 12) "
    "GetAuctionInvTypes(a % 12, b % 4) CanSendAuctionQuery() "
    "if a % 7 == 0 then CloseAuctionHouse() end";

// Called once per input, after the world is entered and before the first step.
void Open() {
    std::vector<uint8_t> hello;
    for (uint64_t v : {0xF130000000000077ull}) {
        // Low byte first: 77 00 00 00 00 00 30 F1.
        for (int i = 0; i < 8; ++i) {
            hello.push_back(uint8_t(v >> (8 * i)));
        }
    }
    fuzzobjects::PutU32(hello, 1);
    CDataStore msg(hello.data(), uint32_t(hello.size()));
    CGAuctionHouse::OnAuctionHello(nullptr, 595, 0, &msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzpanels::RunService(data, size, kRows, kReads, Open);
}
