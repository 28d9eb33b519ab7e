import './LinkPreviewCard.css';
import type { LinkPreview } from '../foundation/records';
import { LaunchGlyph, LinkGlyph } from './ExternalLinkDialog';
import { requestExternalLinkOpen } from './externalLink';
import { isWebLink, linkHost } from './links';

export interface LinkPreviewCardProps {
  preview: LinkPreview | null;
  fallbackUrl?: string | null;
  loading?: boolean;
  dismissible?: boolean;
  onDismiss?: () => void;
  className?: string;
}

const trimmed = (value: string | null | undefined) => value?.trim() || '';

export function LinkPreviewCard({ preview, fallbackUrl = null, loading = false, dismissible = false, onDismiss, className }: LinkPreviewCardProps) {
  const url = trimmed(preview?.url) || fallbackUrl || '';
  if (!url && !loading) return null;
  const siteLabel = trimmed(preview?.siteName) || (url ? linkHost(url) : null) || 'Harici bağlantı';
  const title = loading ? 'Bağlantı önizlemesi hazırlanıyor' : trimmed(preview?.title) || siteLabel;
  const description = loading ? 'Sayfa bilgileri yükleniyor...' : trimmed(preview?.description) || null;
  // Only web addresses are drawn: a preview's image address comes from someone else's message.
  const candidateImage = !loading ? trimmed(preview?.imageUrl) : '';
  const imageUrl = isWebLink(candidateImage) ? candidateImage : '';
  const classes = ['link-preview-card', loading ? 'is-loading' : '', dismissible ? 'is-dismissible' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <div className={classes}>
      <button type="button" className="link-preview-main" disabled={!url} onClick={() => url && requestExternalLinkOpen(url, title)}>
        <span className="link-preview-media">
          {imageUrl ? <img src={imageUrl} alt={title} loading="lazy" referrerPolicy="no-referrer" /> : <LinkGlyph size={22} />}
        </span>
        <span className="link-preview-text">
          <span className="link-preview-site">{siteLabel}</span>
          <span className="link-preview-title">{title}</span>
          {description ? <span className="link-preview-description">{description}</span> : null}
          {url ? <span className="link-preview-url">{url}</span> : null}
        </span>
        <span className="link-preview-open" aria-hidden="true">
          <LaunchGlyph size={16} />
        </span>
      </button>
      {dismissible && onDismiss ? (
        <button
          type="button"
          className="link-preview-dismiss"
          aria-label="Bağlantı önizlemesini gizle"
          title="Bağlantı önizlemesini gizle"
          onClick={(event) => {
            event.stopPropagation();
            onDismiss();
          }}
        >
          ×
        </button>
      ) : null}
    </div>
  );
}
