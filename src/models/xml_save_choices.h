#pragma once

// What a save of many XMLs is asked to do, in the notes' bulk save and the legacy module's
// download alike; each keeps its own stored texts for them.

// Where it writes: the data folder's "downloads", or a folder the user picked.
enum class XmlBatchDestination { automatic, chooseFolder };
// One XML file per document in a folder tree, or one ZIP file holding that tree.
enum class XmlBatchFormat { loose, compact };
