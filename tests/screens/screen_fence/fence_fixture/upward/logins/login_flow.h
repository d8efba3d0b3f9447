#pragma once
// A capability's flow.
