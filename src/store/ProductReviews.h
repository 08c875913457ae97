#pragma once

#include <juce_core/juce_core.h>

/** One written review of a product. */
struct ProductReview
{
    juce::String title;
    int rating = 0;
    juce::String comment;
    juce::String username;
    juce::String createdAt;     ///< as the server sends it
};

/** The reviews of one product as one reply of the store gave them. */
struct ProductReviews
{
    juce::String productID;
    juce::Array<ProductReview> reviews;     ///< in the server's order
    double averageRating = 0.0;
    int numberOfReviews = 0;                ///< the server's count, not the length of reviews
};
