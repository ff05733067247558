#ifndef WORLDFRAME_MAPS_TAXIMAP_H
#define WORLDFRAME_MAPS_TAXIMAP_H

// The taxi map: the flight map of a flight master. From the nodes the server
// says the player knows, it fits a square region of the world around them,
// places each node on it and keeps the route lines between known nodes and
// the direct routes from the start node, with the script functions the
// interface's flight-map window draws from.

#include <cstdint>
#include <vector>

#include "math/Math.h"

struct TAXINODE {
    uint32_t nodeID = 0;
    float x = 0.0f;  // fractions of the region from its left and bottom edges
    float y = 0.0f;
};
struct TAXILINE {
    NVeltrax::C2Vector start;
    NVeltrax::C2Vector end;
};

class CGTaxiMap {
public:
    //                  interface
    static void SetupMap(uint64_t unit, uint32_t startNode, uint64_t reachable, uint64_t known);
    static void CloseMap();
    static uint64_t m_unit;
    static uint32_t m_startNode;
    static std::vector<TAXINODE> m_nodes;
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

struct HTEXTURE__;
struct HMODEL__;

// World entry and exit: the route table and the picture's state.
void TaxiMapInitialize();
void TaxiMapShutdown();
// Makes the region square (at least kTaxiMinRegion across) and moves it
// inside the world without shrinking it.
void FixupRegionRect(NVeltrax::CRect* rect);
uint32_t TaxiNodeCost(uint32_t from, uint32_t to);
bool TaxiRouteExists(uint32_t from, uint32_t to);
// 0 none, 1 current, 2 reachable, 3 distant.
uint32_t TaxiNodeGetNodeType(uint32_t node);
const NVeltrax::CRect& TaxiMapGetRect();
// The map picture the taxi map's texture shows (512 x 512; null without a
// device), and its pixels as uploaded (ARGB, row by row).
HTEXTURE__* TaxiMapGetTexture();
const std::vector<uint32_t>& TaxiMapPixels();
const NVeltrax::CRect& TaxiMapRegion();
const std::vector<TAXILINE>& TaxiMapRouteLines();
// A world position as fractions of the shown region: x from its left (west)
// edge, y from its bottom (south) edge.
NVeltrax::C2Vector CalculateNormalizedCoords(const NVeltrax::C2Vector& world);
// The route lines as one model of lines over a picture width x height, in
// the line texture; null without lines. The caller owns the handle.
HMODEL__* TaxiGetRouteModel(float width, float height);
constexpr float kTaxiMinRegion = 533.33333f;

// What the taxi map needs of the game interface (null entries do nothing).
struct TAXIMAPIMPORTS {
    void (*setInteractTarget)(uint64_t unit) = nullptr;
    void (*clearInteractTarget)(uint64_t unit) = nullptr;
    // the flight request (message 0x1AB: flight master, start, destination)
    void (*startTaxi)(uint64_t unit, uint32_t from, uint32_t to) = nullptr;
    // a game error by its key, with a node id or -1
    void (*gameError)(const char* key, int32_t value) = nullptr;
    // fires an interface event by its name ("TAXIMAP_OPENED", "TAXIMAP_CLOSED")
    void (*signalEvent)(const char* name) = nullptr;
};
void TaxiMapSetImports(const TAXIMAPIMPORTS* imports);
const TAXIMAPIMPORTS& TaxiMapImports();

#endif
