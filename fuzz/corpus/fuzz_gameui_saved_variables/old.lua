a = "line\
next" -- an older writer's escaped line feed
b = 0x1F
