// Every scan kernel, against a plain definition of its two results, the
// nearest entry and the runner-up, and of the merge into a table of 16: tables
// of every size from 1 to 257 entries, with full channel ranges, the extremes
// alone, and few values that give many ties. A kernel that this build or
// processor lacks is reported as skipped, by its name.
#include "kernels/registry.h"
#include "pixfuse_table_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint32_t key(const RgbaPixel &e, const RgbaPixel &p, std::uint32_t index) {
    const int distance = std::abs(e.red - p.red) + std::abs(e.green - p.green) +
                         std::abs(e.blue - p.blue) + std::abs(e.alpha - p.alpha);
    return static_cast<std::uint32_t>(distance) << SCAN_INDEX_BITS | index;
}

struct Keys {
    std::uint32_t nearest;
    std::uint32_t runner_up;
};

// The least key, and the least of all the others.
Keys expected_keys(const RgbaPixel *entries, const std::uint32_t *indexes, std::uint32_t count,
                   const RgbaPixel &p) {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t i = 0; i < count; ++i) {
        keys.push_back(key(entries[i], p, indexes[i]));
    }
    std::sort(keys.begin(), keys.end());
    return Keys{keys[0], count > 1 ? keys[1] : NO_KEY};
}

struct Alphabet {
    std::string name;
    std::vector<int> values; // empty: every value 0 to 255
};

int pick(std::mt19937 &random, const Alphabet &alphabet) {
    if (alphabet.values.empty()) {
        return static_cast<int>(random() % 256);
    }
    return alphabet.values[random() % alphabet.values.size()];
}

RgbaPixel random_pixel(std::mt19937 &random, const Alphabet &alphabet) {
    return px(pick(random, alphabet), pick(random, alphabet), pick(random, alphabet),
              pick(random, alphabet));
}

const Alphabet ALPHABETS[] = {
    {"full_range", {}},
    {"extremes", {0, 255}},
    {"few_values", {10, 11, 12, 14}},
};

// The index words of a table: in the table's own order, or shuffled, as the
// kernels may be given any distinct ones.
void fill_indexes(std::mt19937 &random, bool shuffled, std::uint32_t (&indexes)[PALETTE_SIZE]) {
    std::copy(std::begin(ENTRY_INDEXES), std::end(ENTRY_INDEXES), indexes);
    if (shuffled) {
        std::shuffle(std::begin(indexes), std::end(indexes), random);
    }
}

// The plain definition, which every build holds.
const Kernel &plain_kernel() {
    return *find_kernel("plain");
}

// Tables of every size from 1 to 257 entries, starting on any word of memory.
TEST_P(EachKernel, NearestAgreesWithThePlainDefinition) {
    std::mt19937 random(GetParam() + 1);
    RgbaPixel memory[PALETTE_SIZE + 3];
    std::uint32_t indexes[PALETTE_SIZE];
    for (const Alphabet &alphabet : ALPHABETS) {
        for (std::uint32_t count = 1; count <= PALETTE_SIZE; ++count) {
            RgbaPixel *const entries = memory + count % 4;
            for (RgbaPixel &e : memory) {
                e = random_pixel(random, alphabet);
            }
            fill_indexes(random, count % 2 == 0, indexes);
            for (int k = 0; k < 40; ++k) {
                // Every fourth pixel is a copy of an entry, which must be found at distance 0.
                const RgbaPixel pixel =
                    k % 4 == 0 ? entries[random() % count] : random_pixel(random, alphabet);
                std::uint32_t runner_up = 0;
                const std::uint32_t nearest =
                    kernel().nearest(entries, indexes, count, packed_color(pixel), runner_up);
                const Keys expected = expected_keys(entries, indexes, count, pixel);
                ASSERT_EQ(nearest, expected.nearest)
                    << alphabet.name << ", " << count << " entries, pixel " << pixel;
                ASSERT_EQ(runner_up, expected.runner_up)
                    << alphabet.name << ", " << count << " entries, pixel " << pixel;
            }
        }
    }
}

// The nearest of the 16 entries, the lowest index among equals, moves halfway
// to the pixel; every other entry, also beyond the table, stays. Each table
// takes a run of pixels, so that every scan sees the merges before it.
TEST_P(EachKernel, MergesIntoTheNearestOfSixteen) {
    std::mt19937 random(GetParam() + 7);
    alignas(64) RgbaPixel entries[PALETTE_SIZE];
    RgbaPixel expected[PALETTE_SIZE];
    for (const Alphabet &alphabet : ALPHABETS) {
        for (int table = 0; table < 50; ++table) {
            for (RgbaPixel &e : entries) {
                e = random_pixel(random, alphabet);
            }
            std::copy(std::begin(entries), std::end(entries), expected);
            for (int k = 0; k < 100; ++k) {
                const RgbaPixel pixel =
                    k % 4 == 0 ? entries[random() % SMALL_TABLE] : random_pixel(random, alphabet);
                const Keys keys = expected_keys(expected, ENTRY_INDEXES, SMALL_TABLE, pixel);
                RgbaPixel &e = expected[keys.nearest & SCAN_INDEX_MASK];
                e = px((e.red + pixel.red) / 2, (e.green + pixel.green) / 2,
                       (e.blue + pixel.blue) / 2, (e.alpha + pixel.alpha) / 2);
                std::uint32_t runner_up = 0;
                ASSERT_EQ(kernel().merge_small(entries, packed_color(pixel), runner_up),
                          keys.nearest)
                    << alphabet.name << ", table " << table << ", pixel " << pixel;
                ASSERT_EQ(runner_up, keys.runner_up)
                    << alphabet.name << ", table " << table << ", pixel " << pixel;
                ASSERT_TRUE(std::equal(std::begin(entries), std::end(entries), expected))
                    << alphabet.name << ", table " << table << ", pixel " << pixel;
            }
        }
    }
}

// A run of pixels gives each the index and the merge that merge_small gives it
// on its own, by both ways of making a run: runs of every length up to 60,
// with repeated pixels, copies of entries and pixels one short of an entry,
// so that merges change nothing, move the entry the pixel before chose, or
// tie, and stretches of pixels near one entry, which choose it pixel after
// pixel until another takes over.
TEST_P(EachKernel, MergesARunAsPixelByPixel) {
    std::mt19937 random(GetParam() + 11);
    alignas(64) RgbaPixel start[PALETTE_SIZE];
    RgbaPixel expected[PALETTE_SIZE];
    for (const Alphabet &alphabet : ALPHABETS) {
        for (std::size_t length = 0; length <= 60; ++length) {
            for (RgbaPixel &e : start) {
                e = random_pixel(random, alphabet);
            }
            std::copy(std::begin(start), std::end(start), expected);
            std::vector<RgbaPixel> pixels;
            RgbaPixel anchor = start[0];
            for (std::size_t k = 0; k < length; ++k) {
                const unsigned kind = random() % 6;
                RgbaPixel pixel = random_pixel(random, alphabet);
                if (kind == 0 && k > 0) {
                    pixel = pixels.back();
                } else if (kind == 1) {
                    pixel = start[random() % SMALL_TABLE];
                    pixel.green = static_cast<std::uint8_t>(pixel.green + k % 2);
                } else if (kind >= 2 && kind <= 4) {
                    if (random() % 8 == 0) {
                        anchor = start[random() % SMALL_TABLE];
                    }
                    pixel = anchor;
                    pixel.red = static_cast<std::uint8_t>(pixel.red + random() % 3);
                    pixel.blue = static_cast<std::uint8_t>(pixel.blue - random() % 3);
                }
                pixels.push_back(pixel);
            }
            std::vector<unsigned char> want_indexes;
            std::uint64_t want_merges = 0;
            for (const RgbaPixel &pixel : pixels) {
                std::uint32_t runner_up = 0;
                const std::uint32_t nearest =
                    plain_kernel().merge_small(expected, packed_color(pixel), runner_up);
                want_indexes.push_back(static_cast<unsigned char>(nearest & SCAN_INDEX_MASK));
                want_merges += nearest >> SCAN_INDEX_BITS != 0;
            }
            std::vector<unsigned char> bytes(4 * length);
            for (std::size_t k = 0; k < length; ++k) {
                std::memcpy(&bytes[4 * k], &pixels[k], 4);
            }
            for (const auto run : {kernel().merge_small_run, kernel().merge_small_steady_run}) {
                const char *const way =
                    run == kernel().merge_small_run ? "merge_small_run" : "merge_small_steady_run";
                alignas(64) RgbaPixel entries[PALETTE_SIZE];
                std::copy(std::begin(start), std::end(start), entries);
                std::vector<unsigned char> indexes(length, 0xEE);
                const std::uint64_t merges = run(entries, bytes.data(), length, indexes.data());
                ASSERT_EQ(indexes, want_indexes)
                    << way << ", " << alphabet.name << ", " << length << " pixels";
                ASSERT_EQ(merges, want_merges)
                    << way << ", " << alphabet.name << ", " << length << " pixels";
                ASSERT_TRUE(std::equal(std::begin(entries), std::end(entries), expected))
                    << way << ", " << alphabet.name << ", " << length << " pixels";
            }
        }
    }
}

// The whole run, against a scan of every entry and its merge pixel after
// pixel, on tables of 255, 256 and 257 entries: random pixels; repeats;
// copies of entries; and pairs on either side of one entry taken in turn,
// so that the entry the pixel before moved is one pixel's nearest before
// that merge and no longer after it.
TEST_P(EachKernel, MergesAWholeRunAsPixelByPixel) {
    if (kernel().merge_whole_run == nullptr) {
        GTEST_SKIP() << "this kernel has no whole run";
    }
    std::mt19937 random(GetParam() + 23);
    for (const Alphabet &alphabet : ALPHABETS) {
        for (const std::uint32_t count : {255u, 256u, 257u}) {
            RgbaPixel start[PALETTE_SIZE];
            for (RgbaPixel &e : start) {
                e = random_pixel(random, alphabet);
            }
            std::vector<RgbaPixel> pixels;
            for (std::size_t k = 0; k < 3000; ++k) {
                const unsigned kind = random() % 5;
                RgbaPixel pixel = random_pixel(random, alphabet);
                if (kind == 1 && k > 0) {
                    pixel = pixels.back();
                } else if (kind == 2) {
                    pixel = start[random() % count];
                } else if (kind == 3) {
                    const RgbaPixel centre = start[random() % count];
                    const int side = k % 2 == 0 ? 9 : -9;
                    pixel = centre;
                    pixel.red = static_cast<std::uint8_t>(std::clamp(centre.red + side, 0, 255));
                    pixel.green =
                        static_cast<std::uint8_t>(std::clamp(centre.green - side, 0, 255));
                }
                pixels.push_back(pixel);
            }
            RgbaPixel expected[PALETTE_SIZE];
            std::copy(std::begin(start), std::end(start), expected);
            std::vector<unsigned char> want_indexes;
            std::uint64_t want_merges = 0;
            for (const RgbaPixel &pixel : pixels) {
                const Keys keys = expected_keys(expected, ENTRY_INDEXES, count, pixel);
                merge_entry(expected[keys.nearest & SCAN_INDEX_MASK], packed_color(pixel));
                want_indexes.push_back(static_cast<unsigned char>(keys.nearest & SCAN_INDEX_MASK));
                want_merges += keys.nearest >> SCAN_INDEX_BITS != 0;
            }
            std::vector<unsigned char> bytes(4 * pixels.size());
            std::memcpy(bytes.data(), pixels.data(), bytes.size());
            RgbaPixel entries[PALETTE_SIZE];
            std::copy(std::begin(start), std::end(start), entries);
            std::vector<unsigned char> indexes(pixels.size(), 0xEE);
            const std::uint64_t merges = kernel().merge_whole_run(entries, count, bytes.data(),
                                                                  pixels.size(), indexes.data());
            const std::string where = alphabet.name + ", " + std::to_string(count) + " entries";
            const auto differs =
                std::mismatch(indexes.begin(), indexes.end(), want_indexes.begin());
            ASSERT_TRUE(differs.first == indexes.end())
                << where << ": first at pixel " << differs.first - indexes.begin();
            ASSERT_EQ(merges, want_merges) << where;
            ASSERT_TRUE(std::equal(std::begin(entries), std::end(entries), expected)) << where;
        }
    }
}

// Only the entries below the count take part, whatever lies beyond them.
TEST_P(EachKernel, IgnoresEntriesBeyondTheCount) {
    RgbaPixel entries[PALETTE_SIZE];
    for (RgbaPixel &e : entries) {
        e = px(7, 7, 7, 7);
    }
    for (std::uint32_t count = 1; count < PALETTE_SIZE; ++count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            entries[i] = px(200, 200, 200, 200);
        }
        std::uint32_t runner_up = 0;
        EXPECT_EQ(kernel().nearest(entries, ENTRY_INDEXES, count, packed_color(px(7, 7, 7, 7)),
                                   runner_up),
                  (4u * 193) << SCAN_INDEX_BITS)
            << count << " entries";
        EXPECT_EQ(runner_up, count > 1 ? (4u * 193) << SCAN_INDEX_BITS | 1 : NO_KEY)
            << count << " entries";
    }
}

std::uint32_t distance(const RgbaPixel &e, const RgbaPixel &p) {
    return key(e, p, 0) >> SCAN_INDEX_BITS;
}

// A set holds copies of the entries named by its ascending indexes, among
// them the nearest in its last lane, and every other entry lies at least its
// others away, which is the least distance among them. No set is made only
// when more entries than it holds tie for the nearest.
void expect_near_set(const RgbaPixel *entries, std::uint32_t count, const RgbaPixel &pixel,
                     std::uint32_t nearest, const NearSet &set, const std::string &where) {
    std::vector<bool> inside(count, false);
    if (set.count == 0) {
        std::uint32_t ties = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            ties += distance(entries[i], pixel) == nearest >> SCAN_INDEX_BITS;
        }
        ASSERT_GT(ties, NEAR_SET_SIZE) << where;
        return;
    }
    ASSERT_LE(set.count, NEAR_SET_SIZE) << where;
    for (std::uint32_t lane = 0; lane < set.count; ++lane) {
        const std::uint32_t index = set.indexes[lane];
        ASSERT_LT(index, count) << where << ", lane " << lane;
        ASSERT_TRUE(lane == 0 || set.indexes[lane - 1] < index) << where << ", lane " << lane;
        ASSERT_EQ(set.entries[lane], entries[index]) << where << ", lane " << lane;
        inside[index] = true;
    }
    ASSERT_LT(set.last_lane, set.count) << where;
    ASSERT_EQ(set.runner_up, set.count == 1 ? NO_DISTANCE : 0u) << where;
    ASSERT_EQ(set.indexes[set.last_lane], nearest & SCAN_INDEX_MASK) << where;
    std::uint32_t others = NO_DISTANCE;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!inside[i]) {
            others = std::min(others, distance(entries[i], pixel));
        }
    }
    ASSERT_EQ(set.others, others) << where;
}

// Tables of every size from 1 to 257 entries, starting on any word of memory.
TEST_P(EachKernel, MakesANearSetOfTheNearestEntries) {
    std::mt19937 random(GetParam() + 13);
    RgbaPixel memory[PALETTE_SIZE + 3];
    for (const Alphabet &alphabet : ALPHABETS) {
        for (std::uint32_t count = 1; count <= PALETTE_SIZE; ++count) {
            RgbaPixel *const entries = memory + count % 4;
            for (RgbaPixel &e : memory) {
                e = random_pixel(random, alphabet);
            }
            for (int k = 0; k < 20; ++k) {
                const RgbaPixel pixel =
                    k % 4 == 0 ? entries[random() % count] : random_pixel(random, alphabet);
                NearSet set{};
                const std::uint32_t nearest =
                    kernel().search_near_set(entries, count, packed_color(pixel), set);
                const std::string where = alphabet.name + ", " + std::to_string(count) +
                                          " entries, pixel " + std::to_string(k);
                ASSERT_EQ(nearest, expected_keys(entries, ENTRY_INDEXES, count, pixel).nearest)
                    << where;
                expect_near_set(entries, count, pixel, nearest, set, where);
            }
        }
    }
}

// Entries that tie for the nearest, at the least and the greatest distance,
// as many as a set holds and more, among entries that are farther.
TEST_P(EachKernel, MakesANearSetWhereEntriesTie) {
    const struct {
        const char *name;
        RgbaPixel tied;
        RgbaPixel farther;
        std::uint32_t ties;
        RgbaPixel pixel;
    } table[] = {
        // No entry can be farther, so all of them tie.
        {"all_at_the_greatest_distance", px(255, 0, 255, 0), px(255, 0, 255, 0), 40,
         px(0, 255, 0, 255)},
        {"40_at_distance_0", px(9, 9, 9, 9), px(90, 90, 90, 90), 40, px(9, 9, 9, 9)},
        {"33_at_distance_4", px(10, 10, 10, 10), px(20, 20, 20, 20), 33, px(11, 11, 11, 11)},
        {"32_at_distance_4", px(10, 10, 10, 10), px(20, 20, 20, 20), 32, px(11, 11, 11, 11)},
        {"31_at_distance_4", px(10, 10, 10, 10), px(20, 20, 20, 20), 31, px(11, 11, 11, 11)},
    };
    for (const auto &row : table) {
        for (const std::uint32_t count : {row.ties, 256u, 257u}) {
            RgbaPixel entries[PALETTE_SIZE];
            for (std::uint32_t i = 0; i < PALETTE_SIZE; ++i) {
                // The ties spread over the table, so that every block has some.
                entries[i] =
                    i * row.ties / count != (i + 1) * row.ties / count ? row.tied : row.farther;
            }
            NearSet set{};
            const std::uint32_t nearest =
                kernel().search_near_set(entries, count, packed_color(row.pixel), set);
            const std::string where =
                std::string(row.name) + ", " + std::to_string(count) + " entries";
            ASSERT_EQ(nearest, expected_keys(entries, ENTRY_INDEXES, count, row.pixel).nearest)
                << where;
            expect_near_set(entries, count, row.pixel, nearest, set, where);
        }
    }
}

// What the set's keyed colour promises: every entry of the set but the last
// lane's lies at least runner_up from it, as the table holds them now.
void expect_keyed_bound(const RgbaPixel *entries, const NearSet &set, const std::string &where) {
    RgbaPixel keyed;
    std::memcpy(&keyed, &set.keyed, sizeof keyed);
    for (std::uint32_t lane = 0; lane < set.count; ++lane) {
        if (lane != set.last_lane) {
            ASSERT_GE(distance(entries[set.indexes[lane]], keyed), set.runner_up)
                << where << ", lane " << lane;
        }
    }
}

// The pixels of a merge into a near set: mostly near the searched colour,
// some copies of the entry chosen last, one short of it, or anywhere.
RgbaPixel pixel_near(std::mt19937 &random, const Alphabet &alphabet, const RgbaPixel &searched,
                     const RgbaPixel &last) {
    switch (random() % 6) {
    case 0:
        return random_pixel(random, alphabet);
    case 1:
        return last;
    case 2:
        return px(last.red, last.green + 1, last.blue, last.alpha);
    default: {
        auto near = [&random](int value) {
            return std::clamp(value + static_cast<int>(random() % 9) - 4, 0, 255);
        };
        return px(near(searched.red), near(searched.green), near(searched.blue),
                  near(searched.alpha));
    }
    }
}

// Each pixel gets the set's nearest entry as the table holds it, by table
// index among equals, merged, when it is nearer than the limit, and nothing
// changes otherwise. Between pixels the entry chosen last is now and then
// merged into in the table alone, as a repeated colour is.
TEST_P(EachKernel, MergesIntoANearSetAsThePlainDefinition) {
    std::mt19937 random(GetParam() + 17);
    for (const Alphabet &alphabet : ALPHABETS) {
        for (const std::uint32_t count : {3u, 32u, 40u, 256u, 257u}) {
            for (int table = 0; table < 20; ++table) {
                alignas(64) RgbaPixel entries[PALETTE_SIZE];
                for (RgbaPixel &e : entries) {
                    e = random_pixel(random, alphabet);
                }
                const RgbaPixel searched = random_pixel(random, alphabet);
                NearSet set{};
                const std::uint32_t nearest =
                    kernel().search_near_set(entries, count, packed_color(searched), set);
                if (set.count == 0) {
                    continue;
                }
                RgbaPixel expected[PALETTE_SIZE];
                std::copy(std::begin(entries), std::end(entries), expected);
                std::uint32_t last = nearest & SCAN_INDEX_MASK;
                for (int k = 0; k < 60; ++k) {
                    const RgbaPixel pixel = pixel_near(random, alphabet, searched, expected[last]);
                    const std::string where = alphabet.name + ", " + std::to_string(count) +
                                              " entries, table " + std::to_string(table) +
                                              ", pixel " + std::to_string(k);
                    if (k % 5 == 4) {
                        merge_entry(entries[last], packed_color(pixel));
                        merge_entry(expected[last], packed_color(pixel));
                        continue;
                    }
                    const std::uint32_t limit = 1 + random() % 40;
                    std::vector<std::uint32_t> keys;
                    for (std::uint32_t lane = 0; lane < set.count; ++lane) {
                        const std::uint32_t index = set.indexes[lane];
                        keys.push_back(key(expected[index], pixel, index));
                    }
                    std::sort(keys.begin(), keys.end());
                    std::uint32_t want = keys[0];
                    if (want >> SCAN_INDEX_BITS >= limit) {
                        want = NO_KEY;
                    } else {
                        last = want & SCAN_INDEX_MASK;
                        merge_entry(expected[last], packed_color(pixel));
                    }
                    ASSERT_EQ(kernel().merge_near_set(entries, set, packed_color(pixel), limit),
                              want)
                        << where;
                    ASSERT_TRUE(std::equal(std::begin(entries), std::end(entries), expected))
                        << where;
                    ASSERT_EQ(set.indexes[set.last_lane], last) << where;
                    if (want == NO_KEY) {
                        ASSERT_EQ(set.runner_up, set.count == 1 ? NO_DISTANCE : 0u) << where;
                    } else if (set.keyed != packed_color(pixel)) {
                        FAIL() << where << ": the colour merged is not keyed";
                    } else if (keys.size() > 1) {
                        ASSERT_EQ(set.runner_up, keys[1] >> SCAN_INDEX_BITS) << where;
                    } else {
                        ASSERT_GT(set.runner_up, 4u * 255) << where;
                    }
                    expect_keyed_bound(entries, set, where);
                }
            }
        }
    }
}

// A run stops at the first pixel beyond the set's reach and gives each pixel
// before it what the plain merge_near_set gives it one at a time; a single
// merge after the run sees the table it left.
TEST_P(EachKernel, RunsANearSetAsPixelByPixel) {
    std::mt19937 random(GetParam() + 19);
    for (const Alphabet &alphabet : ALPHABETS) {
        for (std::size_t length = 0; length <= 60; ++length) {
            alignas(64) RgbaPixel start[PALETTE_SIZE];
            for (RgbaPixel &e : start) {
                e = random_pixel(random, alphabet);
            }
            const std::uint32_t count = length % 3 == 0 ? 20 : CLUT_MODE_8BIT;
            // Mostly one of the entries, so that a set of that entry alone
            // reaches a long way.
            const RgbaPixel searched =
                length % 4 == 0 ? random_pixel(random, alphabet) : start[random() % count];
            NearSet set{};
            const std::uint32_t nearest =
                kernel().search_near_set(start, count, packed_color(searched), set);
            if (set.count == 0) {
                continue;
            }
            std::vector<unsigned char> bytes(4 * length);
            RgbaPixel last = start[nearest & SCAN_INDEX_MASK];
            for (std::size_t k = 0; k < length; ++k) {
                // Far pixels are rare, so that most runs go a long way.
                RgbaPixel pixel = pixel_near(random, alphabet, searched, last);
                if (random() % 4 != 0 && !(pixel == last)) {
                    pixel =
                        px(searched.red, searched.green, searched.blue ^ (k & 1), searched.alpha);
                }
                std::memcpy(&bytes[4 * k], &pixel, 4);
                last = pixel;
            }
            const std::string where = alphabet.name + ", " + std::to_string(length) + " pixels";
            alignas(64) RgbaPixel expected[PALETTE_SIZE];
            std::copy(std::begin(start), std::end(start), expected);
            NearSet expected_set = set;
            std::vector<unsigned char> want(length, 0xEE);
            std::uint64_t want_merges = 5;
            std::size_t want_done = 0;
            for (; want_done < length; ++want_done) {
                std::uint32_t color;
                std::memcpy(&color, &bytes[4 * want_done], 4);
                const std::uint32_t moved = color_distance(color, packed_color(searched));
                const std::uint32_t key =
                    moved < expected_set.others
                        ? plain_kernel().merge_near_set(expected, expected_set, color,
                                                        expected_set.others - moved)
                        : NO_KEY;
                if (key == NO_KEY) {
                    break;
                }
                want[want_done] = static_cast<unsigned char>(key & SCAN_INDEX_MASK);
                want_merges += key >> SCAN_INDEX_BITS != 0;
            }

            alignas(64) RgbaPixel entries[PALETTE_SIZE];
            std::copy(std::begin(start), std::end(start), entries);
            std::vector<unsigned char> got(length, 0xEE);
            std::uint64_t merges = 5;
            const std::size_t done = kernel().merge_near_set_run(
                entries, set, packed_color(searched), bytes.data(), length, got.data(), merges);
            ASSERT_EQ(done, want_done) << where;
            ASSERT_EQ(got, want) << where;
            ASSERT_EQ(merges, want_merges) << where;
            ASSERT_TRUE(std::equal(std::begin(entries), std::end(entries), expected)) << where;
            expect_keyed_bound(entries, set, where);

            const RgbaPixel after = pixel_near(random, alphabet, searched, searched);
            ASSERT_EQ(
                kernel().merge_near_set(entries, set, packed_color(after), 1000),
                plain_kernel().merge_near_set(expected, expected_set, packed_color(after), 1000))
                << where << ", the pixel after";
            ASSERT_TRUE(std::equal(std::begin(entries), std::end(entries), expected))
                << where << ", the pixel after";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EachKernel, ::testing::Range<std::size_t>(0, KERNEL_COUNT),
                         [](const auto &info) { return std::string(kernel_name(info.param)); });

TEST(ColorDistance, SumsTheFourChannels) {
    const struct {
        RgbaPixel a, b;
        std::uint32_t distance;
    } table[] = {
        {px(0, 0, 0, 0), px(0, 0, 0, 0), 0},
        {px(255, 255, 255, 255), px(0, 0, 0, 0), 1020},
        {px(0, 0, 0, 0), px(255, 255, 255, 255), 1020},
        {px(10, 20, 30, 40), px(11, 18, 33, 36), 1 + 2 + 3 + 4},
        {px(0, 0, 0, 200), px(0, 0, 0, 0), 200},
        {px(7, 0, 0, 0), px(0, 9, 0, 0), 16},
    };
    for (const auto &row : table) {
        EXPECT_EQ(color_distance(packed_color(row.a), packed_color(row.b)), row.distance)
            << row.a << " to " << row.b;
    }
}

} // namespace
