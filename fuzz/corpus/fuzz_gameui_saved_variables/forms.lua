Ledger = { keeper = "Ysolde \"the Lamp\"\\\n\000", beam = -1e999, lit = true, [3] = { "north"; "south" }, };
x = nil
