#pragma once
// The page of a made-up screen split by capability.
